#pragma once
// The process-wide media engine behind the exports.

#include <camcodec/H264Decoder.h>
#include <camcodec/H264Encoder.h>
#include <camwave/camwave.h>

#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camwave {

class VideoWindow;
class VideoPane;
class CameraCapture;
class AudioCapture;
class AudioPlayback;
class EchoCanceller;
class TestPicture;

class Engine {
public:
    Engine();
    ~Engine();

    bool initNetAV(int mode, CamwaveCaptureCallback callback, void* context);
    bool startAV();
    void startSound();
    bool stopAV();
    int playVideo(const unsigned char* data, int length);
    void playAudio(const unsigned char* data, unsigned length);
    bool showVideo();
    bool hideVideo();
    bool centerVideo();
    // Devices by id or description, used when they are next opened.
    void setDevices(const std::string& microphone, const std::string& speaker,
                    const std::string& camera);
    void setEchoCancellation(bool on);
    void setTestPicture(bool on) { testPictureAllowed_ = on; }

    // One captured picture (runs on the capture thread).
    void onCameraFrame(const uint8_t* frame, size_t size);

    // Stops capture and playback and closes the window; runs as the
    // application shuts down.
    void shutDown();

    VideoWindow* window() const { return windowPtr_.load(); }
    bool videoSend() const { return videoSend_; }

private:
    void registerCallback(CamwaveCaptureCallback callback, void* context);
    bool setUpAudio();
    void deliver(int kind, const uint8_t* data, size_t size);
    // Draws on the window's thread and waits at most a second for it.
    bool drawOnPane(VideoPane* pane, const uint8_t* frame);
    // Runs fn(window) on the window's thread and returns its answer; false
    // when there is no window.
    template <typename Fn>
    bool onWindowThread(Fn fn);

    std::atomic<bool> videoSend_{false};
    std::atomic<bool> audioSend_{false};
    std::atomic<bool> audioReady_{false};
    std::atomic<CamwaveCaptureCallback> callback_{nullptr};
    std::atomic<void*> context_{nullptr};

    QPointer<VideoWindow> window_;
    std::atomic<VideoWindow*> windowPtr_{nullptr};

    std::unique_ptr<camcodec::H264Encoder> encoder_;
    std::unique_ptr<camcodec::H264Decoder> decoder_;
    std::vector<uint8_t> encoded_;  // one encoded frame, at most the copy limit
    std::vector<uint8_t> decoded_;  // the decoder's latest picture
    std::mutex remoteLock_;
    std::vector<uint8_t> remoteFrame_;  // the last remote picture shown

    std::mutex namesLock_;
    std::string microphone_, speaker_, camera_name_;
    std::atomic<bool> echoOn_{true};
    std::atomic<bool> testPictureAllowed_{false};
    std::shared_ptr<EchoCanceller> echo_;
    std::unique_ptr<TestPicture> testPicture_;
    std::unique_ptr<CameraCapture> camera_;
    std::unique_ptr<AudioCapture> audioIn_;
    std::unique_ptr<AudioPlayback> audioOut_;
};

Engine& engine();

}  // namespace camwave
