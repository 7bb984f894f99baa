#pragma once
// The microphone and the speaker of calls: 8 kHz mono 16-bit PCM streams on
// the sound server, each with a connection and an event thread of its own.
// The server hands the microphone over in whole 60 ms blocks, which go
// through the echo canceller and are coded; received blocks are decoded and
// written to the speaker stream as the server asks for data. No timers: the
// threads wake when the server has data or wants some.

#include <camcodec/AudioBlocks.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace camwave {

class EchoCanceller;

// One connection to the sound server with its own event thread. The
// server's callbacks run on that thread with the link locked.
class SoundServerLink {
public:
    SoundServerLink() = default;
    ~SoundServerLink();
    SoundServerLink(const SoundServerLink&) = delete;
    SoundServerLink& operator=(const SoundServerLink&) = delete;

    // Connects to the server of the environment (none is started on
    // demand). False when none answers within a few seconds.
    bool open(const char* clientName);
    // Ends the event thread and the connection; streams must be gone.
    void close();
    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

    void lock();
    void unlock();
    // With the link locked: waits until `done` holds or `timeoutMs` passed;
    // the server's callbacks wake the wait. Returns done().
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    // The server name of the input (or output) device whose name or
    // description is `wanted`; empty for the default, also when no device
    // of that name exists. Not with the link locked.
    std::string deviceName(bool input, const std::string& wanted);

private:
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

class AudioCapture {
public:
    // The recorded signal goes through `echo` (when given) before coding.
    AudioCapture(camcodec::CaptureBlocks::OnBlock onCoded,
                 std::shared_ptr<EchoCanceller> echo = {});
    ~AudioCapture();
    // Opens the input device of that id or description (empty or unknown:
    // the default). False when there is no sound server or it refuses.
    bool start(const std::string& deviceName = {});
    void stop();

private:
    // Event thread: takes everything the server has recorded.
    void readRecorded();
    void feed(const int16_t* pcm, size_t samples);

    camcodec::CaptureBlocks blocks_;
    std::shared_ptr<EchoCanceller> echo_;
    SoundServerLink link_;
    pa_stream* stream_ = nullptr;
    std::vector<int16_t> silence_;
};

class AudioPlayback {
public:
    // What is played is also handed to `echo` (when given) as its reference.
    explicit AudioPlayback(std::shared_ptr<EchoCanceller> echo = {});
    ~AudioPlayback();
    // Opens the output device of that id or description (empty or unknown:
    // the default). False when there is no sound server or it refuses.
    bool start(const std::string& deviceName = {});
    void stop();
    // Any thread: decodes one received block and queues it for the speaker.
    void play(const unsigned char* data, unsigned length);

private:
    // With the link locked: a decoded block joins the queue.
    void queue(const uint8_t* pcm, size_t size);
    // With the link locked: writes what the server has room for and tells
    // the block queue what has been played.
    void writeQueued();
    // With the link locked: asks the server for the output device's own
    // delay (sinkLatencyMs_ is set when it answers).
    void askSinkLatency();
    // Bytes in the server's buffer, not yet played, as far as known here.
    int64_t inServer() const;

    std::shared_ptr<EchoCanceller> echo_;
    std::unique_ptr<camcodec::PlaybackBlocks> blocks_;
    SoundServerLink link_;
    pa_stream* stream_ = nullptr;
    std::vector<uint8_t> waiting_;  // decoded sound the server has no room for yet
    int64_t writtenBytes_ = 0;      // decoded sound written to the server
    int64_t droppedBytes_ = 0;      // decoded sound dropped from the queue
    int64_t playedBlocks_ = 0;
    bool needsMargin_ = true;  // set at the start and after the server ran dry
    int sinkLatencyMs_ = 20;   // the output device's own delay, from the server
    int requests_ = 0;
    std::mutex stateLock_;  // guards stream_ against play() from other threads
};

struct AudioDeviceInfo {
    std::string name;  // the server's name of the device (what settings store as its id)
    std::string description;
};

// The server name of the device whose name or description is `wanted`;
// empty (the default device) when `wanted` is empty or matches none.
std::string pickAudioDevice(const std::vector<AudioDeviceInfo>& devices, const std::string& wanted);

}  // namespace camwave
