#pragma once
// The microphone and the speaker: 8 kHz mono 16-bit PCM, each on a thread of
// its own. Capture cuts and codes 60 ms blocks; playback decodes received
// blocks and keeps at most six queued for the device.

#include <camcodec/AudioBlocks.h>

#include <QThread>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QAudioDevice>
#include <QByteArray>
#include <QList>

class QAudioSource;
class QAudioSink;
class QIODevice;
class QTimer;

namespace camwave {

class EchoCanceller;

// A thread with one object living on it: the device objects are created,
// used and destroyed there, as children of that object.
class DeviceThread {
public:
    // Starts the thread and gives the object that lives on it.
    QObject* start();
    QObject* worker() const { return worker_.get(); }
    // Runs fn on the thread and waits for it (at once when called there).
    void run(const std::function<void()>& fn);
    // Destroys the object on its thread and ends the thread.
    void stop();

private:
    QThread thread_;
    std::unique_ptr<QObject> worker_;
};

class AudioCapture {
public:
    // The recorded signal goes through `echo` (when given) before coding.
    AudioCapture(camcodec::CaptureBlocks::OnBlock onCoded,
                 std::shared_ptr<EchoCanceller> echo = {});
    ~AudioCapture();
    // Opens the input device of that id or description (empty or unknown:
    // the default). False when there is none or it refuses the format.
    bool start(const std::string& deviceName = {});
    void stop();

private:
    camcodec::CaptureBlocks blocks_;
    std::shared_ptr<EchoCanceller> echo_;
    DeviceThread device_;
    QAudioSource* source_ = nullptr;
};

class AudioPlayback {
public:
    // What is played is also handed to `echo` (when given) as its reference.
    explicit AudioPlayback(std::shared_ptr<EchoCanceller> echo = {});
    ~AudioPlayback();
    // Opens the output device of that id or description (empty or unknown:
    // the default). False when there is none or it refuses the format.
    bool start(const std::string& deviceName = {});
    void stop();
    // Any thread: hands a copy of one received block to the playback thread.
    void play(const unsigned char* data, unsigned length);

private:
    // Device thread: hands waiting blocks to the device while it has room.
    void feedDevice();

    std::shared_ptr<EchoCanceller> echo_;
    std::unique_ptr<camcodec::PlaybackBlocks> blocks_;
    DeviceThread device_;
    QAudioSink* sink_ = nullptr;
    QIODevice* output_ = nullptr;
    QTimer* returned_ = nullptr;
    std::deque<QByteArray> waiting_;  // decoded pieces waiting for room at the device
    qint64 droppedBytes_ = 0;
    qint64 playedBlocks_ = 0;
    bool running_ = false;
    std::mutex
        postLock_;  // guards running_ and the device thread against play() from other threads
};

// The device of that id or description among `devices`, else `fallback`.
QAudioDevice pickAudioDevice(const QList<QAudioDevice>& devices, const QAudioDevice& fallback,
                             const std::string& name);

}  // namespace camwave
