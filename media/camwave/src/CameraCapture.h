#pragma once
// Camera capture: frames of the default camera, scaled to 176 x 144 and
// turned into bottom-up 24-bit pictures, handed over on a thread of their own.

#include <QThread>
#include <functional>
#include <memory>
#include <string>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;
class QVideoFrame;

namespace camwave {

class CameraCapture {
public:
    // Called on the capture thread with one picture of kFrameBytes bytes.
    using OnFrame = std::function<void(const uint8_t* frame, size_t size)>;

    explicit CameraCapture(OnFrame onFrame);
    ~CameraCapture();
    // Opens the camera of that id or description (empty or unknown: the
    // default). False when there is no camera or it cannot be started.
    bool start(const std::string& deviceName = {});
    void stop();

private:
    void handle(const QVideoFrame& frame);

    OnFrame onFrame_;
    QThread thread_;
    std::unique_ptr<QObject> receiver_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QVideoSink> sink_;
    std::vector<uint8_t> picture_;
};

}  // namespace camwave
