#include "AudioDevices.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "EchoCanceller.h"

namespace camwave {

namespace {

constexpr int kConnectWaitMs = 3000;
constexpr int kStreamWaitMs = 3000;
constexpr int64_t kBlockBytes = static_cast<int64_t>(camcodec::kPcmBlockBytes);
constexpr int64_t kBytesPerMs = 16;  // 8000 samples of 2 bytes a second
// The server keeps up to two seconds of recorded sound while a read is
// late, so a late reader gets it all afterwards instead of losing it.
constexpr uint32_t kCaptureKeepBytes = 2 * 8000 * 2;
// The speaker stream at the server: asked to be refilled once a block has
// been played, started once a whole block is there, and with a target
// length that gives the output device about 20 ms of buffer of its own
// (the server keeps two requests' worth beside the device's share).
constexpr uint32_t kPlayRequestBytes = camcodec::kPcmBlockBytes;
constexpr auto kDeviceBufferBytes = static_cast<uint32_t>(20 * kBytesPerMs);
constexpr uint32_t kPlayTargetBytes = 2 * (kDeviceBufferBytes + kPlayRequestBytes);
constexpr uint32_t kPlayStartBytes = camcodec::kPcmBlockBytes;
// Silence ahead of the first block after the speaker ran dry: a block that
// arrives up to this late still follows without a gap.
constexpr int64_t kMarginBytes = 20 * kBytesPerMs;
// Decoded sound queued here and at the server beyond this drops the
// oldest, so a burst of arrivals does not lengthen the delay for good. The
// server's figure of what it holds lags by up to one request (a block), so
// the limit is a block above the two that may be there in turn.
constexpr int64_t kMaxQueuedBytes = kMarginBytes + 3 * kBlockBytes;
// The output device's delay is asked for about once a second.
constexpr int kRequestsPerTimingUpdate = 16;

pa_sample_spec callSpec() {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = 8000;
    spec.channels = 1;
    return spec;
}

void wakeLoop(void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// A new call stream on the link (locked) whose changes of state wake waits.
pa_stream* newCallStream(SoundServerLink& link, const char* name) {
    const pa_sample_spec spec = callSpec();
    pa_stream* stream = pa_stream_new(link.context(), name, &spec, nullptr);
    if (stream != nullptr) {
        pa_stream_set_state_callback(
            stream, [](pa_stream*, void* loop) { wakeLoop(loop); }, link.loop());
    }
    return stream;
}

// With the link locked: true once a stream whose connection was asked for
// (`asked` is what the connect call returned) is ready.
bool becameReady(SoundServerLink& link, pa_stream* stream, int asked) {
    if (asked < 0) return false;
    link.waitUntil(
        [stream] {
            const pa_stream_state_t s = pa_stream_get_state(stream);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        },
        kStreamWaitMs);
    return pa_stream_get_state(stream) == PA_STREAM_READY;
}

struct DeviceList {
    std::vector<AudioDeviceInfo> devices;
    bool done = false;
    pa_threaded_mainloop* loop = nullptr;

    template <typename Info>
    static void add(pa_context*, const Info* info, int eol, void* self) {
        auto* list = static_cast<DeviceList*>(self);
        if (eol != 0) {
            list->done = true;
            wakeLoop(list->loop);
            return;
        }
        if (info == nullptr) return;
        list->devices.push_back({info->name != nullptr ? info->name : "",
                                 info->description != nullptr ? info->description : ""});
    }
};

// Ends a stream: with the link locked, the server is told; the stream is
// freed once the event thread no longer calls into it.
void disconnectStream(SoundServerLink& link, pa_stream*& stream) {
    if (stream == nullptr) return;
    link.lock();
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
    link.unlock();
}

}  // namespace

std::string pickAudioDevice(const std::vector<AudioDeviceInfo>& devices,
                            const std::string& wanted) {
    if (wanted.empty()) return {};
    for (const AudioDeviceInfo& d : devices) {
        if (d.name == wanted) return d.name;
    }
    for (const AudioDeviceInfo& d : devices) {
        if (d.description == wanted) return d.name;
    }
    return {};
}

SoundServerLink::~SoundServerLink() {
    close();
}

bool SoundServerLink::open(const char* clientName) {
    close();
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName);
    if (context_ == nullptr || pa_threaded_mainloop_start(loop_) < 0) {
        close();
        return false;
    }
    lock();
    pa_context_set_state_callback(
        context_, [](pa_context*, void* loop) { wakeLoop(loop); }, loop_);
    bool ready = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    if (ready) {
        waitUntil(
            [this] {
                const pa_context_state_t s = pa_context_get_state(context_);
                return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
            },
            kConnectWaitMs);
        ready = pa_context_get_state(context_) == PA_CONTEXT_READY;
    }
    unlock();
    if (!ready) close();
    return ready;
}

void SoundServerLink::close() {
    if (loop_ == nullptr) return;
    if (context_ != nullptr) {
        lock();
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        unlock();
    }
    pa_threaded_mainloop_stop(loop_);
    if (context_ != nullptr) pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
    context_ = nullptr;
    loop_ = nullptr;
}

void SoundServerLink::lock() {
    pa_threaded_mainloop_lock(loop_);
}

void SoundServerLink::unlock() {
    pa_threaded_mainloop_unlock(loop_);
}

bool SoundServerLink::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    struct Expiry {
        pa_threaded_mainloop* loop;
        bool expired = false;
    } expiry{loop_};
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
            auto* e = static_cast<Expiry*>(self);
            e->expired = true;
            wakeLoop(e->loop);
        },
        &expiry);
    while (!done() && !expiry.expired) pa_threaded_mainloop_wait(loop_);
    api->time_free(timer);
    return done();
}

std::string SoundServerLink::deviceName(bool input, const std::string& wanted) {
    if (wanted.empty() || context_ == nullptr) return {};
    DeviceList list;
    list.loop = loop_;
    lock();
    pa_operation* op =
        input ? pa_context_get_source_info_list(context_, &DeviceList::add<pa_source_info>, &list)
              : pa_context_get_sink_info_list(context_, &DeviceList::add<pa_sink_info>, &list);
    bool listed = false;
    if (op != nullptr) {
        listed = waitUntil([&list] { return list.done; }, kStreamWaitMs);
        // A list that did not finish in time must not be written to later.
        if (!listed) pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    unlock();
    return listed ? pickAudioDevice(list.devices, wanted) : std::string{};
}

AudioCapture::AudioCapture(camcodec::CaptureBlocks::OnBlock onCoded,
                           std::shared_ptr<EchoCanceller> echo)
    : blocks_(std::move(onCoded)), echo_(std::move(echo)) {}

AudioCapture::~AudioCapture() {
    stop();
}

bool AudioCapture::start(const std::string& deviceName) {
    stop();
    if (!link_.open("zevi call microphone")) return false;
    const std::string device = link_.deviceName(true, deviceName);
    link_.lock();
    stream_ = newCallStream(link_, "call microphone");
    bool ready = false;
    if (stream_ != nullptr) {
        pa_stream_set_read_callback(
            stream_,
            [](pa_stream*, size_t, void* self) {
                static_cast<AudioCapture*>(self)->readRecorded();
            },
            this);
        // Fragments of a block: the server sends a whole block at a time
        // where the device allows, so few wake-ups each carry much sound.
        pa_buffer_attr attr{};
        attr.maxlength = kCaptureKeepBytes;
        attr.fragsize = camcodec::kPcmBlockBytes;
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        ready =
            becameReady(link_, stream_,
                        pa_stream_connect_record(stream_, device.empty() ? nullptr : device.c_str(),
                                                 &attr, PA_STREAM_ADJUST_LATENCY));
    }
    link_.unlock();
    if (!ready) stop();
    return ready;
}

void AudioCapture::stop() {
    disconnectStream(link_, stream_);
    link_.close();
}

void AudioCapture::readRecorded() {
    const void* data = nullptr;
    size_t bytes = 0;
    while (stream_ != nullptr && pa_stream_peek(stream_, &data, &bytes) >= 0 && bytes > 0) {
        if (data == nullptr) {
            // A hole in the recording: silence keeps the timing.
            silence_.assign(bytes / 2, 0);
            feed(silence_.data(), silence_.size());
        } else {
            feed(static_cast<const int16_t*>(data), bytes / 2);
        }
        pa_stream_drop(stream_);
    }
}

void AudioCapture::feed(const int16_t* pcm, size_t samples) {
    if (!echo_) {
        blocks_.feed(reinterpret_cast<const uint8_t*>(pcm), samples * 2);
        return;
    }
    echo_->process(pcm, samples, [this](const int16_t* clean, size_t n) {
        blocks_.feed(reinterpret_cast<const uint8_t*>(clean), n * 2);
    });
}

AudioPlayback::AudioPlayback(std::shared_ptr<EchoCanceller> echo) : echo_(std::move(echo)) {}

AudioPlayback::~AudioPlayback() {
    stop();
}

bool AudioPlayback::start(const std::string& deviceName) {
    stop();
    std::lock_guard state(stateLock_);
    if (!link_.open("zevi call speaker")) return false;
    const std::string device = link_.deviceName(false, deviceName);
    link_.lock();
    waiting_.clear();
    writtenBytes_ = droppedBytes_ = playedBlocks_ = 0;
    needsMargin_ = true;
    requests_ = 0;
    blocks_ = std::make_unique<camcodec::PlaybackBlocks>([this](const uint8_t* pcm, size_t size) {
        queue(pcm, size);
        return true;
    });
    stream_ = newCallStream(link_, "call speaker");
    bool ready = false;
    if (stream_ != nullptr) {
        pa_stream_set_write_callback(
            stream_,
            [](pa_stream*, size_t, void* self) {
                auto* p = static_cast<AudioPlayback*>(self);
                p->writeQueued();
                if (++p->requests_ % kRequestsPerTimingUpdate == 1) p->askSinkLatency();
            },
            this);
        pa_stream_set_underflow_callback(
            stream_,
            [](pa_stream*, void* self) { static_cast<AudioPlayback*>(self)->needsMargin_ = true; },
            this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = kPlayTargetBytes;
        attr.prebuf = kPlayStartBytes;
        attr.minreq = kPlayRequestBytes;
        attr.fragsize = static_cast<uint32_t>(-1);
        ready = becameReady(
            link_, stream_,
            pa_stream_connect_playback(stream_, device.empty() ? nullptr : device.c_str(), &attr,
                                       PA_STREAM_ADJUST_LATENCY, nullptr, nullptr));
    }
    link_.unlock();
    if (!ready) {
        disconnectStream(link_, stream_);
        link_.close();
        blocks_.reset();
    }
    return ready;
}

void AudioPlayback::askSinkLatency() {
    pa_operation* op = pa_stream_update_timing_info(
        stream_,
        [](pa_stream* s, int ok, void* self) {
            const pa_timing_info* t = pa_stream_get_timing_info(s);
            if (ok != 0 && t != nullptr)
                static_cast<AudioPlayback*>(self)->sinkLatencyMs_ =
                    static_cast<int>(t->sink_usec / PA_USEC_PER_MSEC);
        },
        this);
    if (op != nullptr) pa_operation_unref(op);
}

void AudioPlayback::stop() {
    std::lock_guard state(stateLock_);
    disconnectStream(link_, stream_);
    link_.close();
    blocks_.reset();
}

void AudioPlayback::play(const unsigned char* data, unsigned length) {
    // While the speaker is being opened or closed the block is dropped
    // rather than holding up the receiving thread.
    std::unique_lock state(stateLock_, std::try_to_lock);
    if (!state.owns_lock() || stream_ == nullptr || data == nullptr) return;
    link_.lock();
    blocks_->play(data, length);
    link_.unlock();
}

int64_t AudioPlayback::inServer() const {
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream_);
    const size_t room = pa_stream_writable_size(stream_);
    if (attr == nullptr || room == static_cast<size_t>(-1)) return 0;
    return std::max<int64_t>(0, static_cast<int64_t>(attr->tlength) - static_cast<int64_t>(room));
}

void AudioPlayback::queue(const uint8_t* pcm, size_t size) {
    const int64_t server = inServer();
    if (needsMargin_ && server == 0 && waiting_.empty()) {
        waiting_.assign(static_cast<size_t>(kMarginBytes), 0);
        writtenBytes_ -= kMarginBytes;  // silence is not decoded sound
    }
    needsMargin_ = false;
    if (echo_) {
        // This block is heard after what is queued ahead of it and the
        // output device's own delay.
        echo_->setDelayMs(
            static_cast<int>((server + static_cast<int64_t>(waiting_.size())) / kBytesPerMs) +
            sinkLatencyMs_);
        echo_->farEnd(reinterpret_cast<const int16_t*>(pcm), size / 2);
    }
    waiting_.insert(waiting_.end(), pcm, pcm + size);
    const int64_t excess = server + static_cast<int64_t>(waiting_.size()) - kMaxQueuedBytes;
    if (excess > 0) {
        const auto drop =
            static_cast<size_t>(std::min<int64_t>(excess, waiting_.size())) & ~size_t{1};
        waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(drop));
        droppedBytes_ += static_cast<int64_t>(drop);
    }
    writeQueued();
}

void AudioPlayback::writeQueued() {
    if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    const size_t room = pa_stream_writable_size(stream_);
    if (room != static_cast<size_t>(-1)) {
        const size_t n = std::min(room, waiting_.size()) & ~size_t{1};
        if (n > 0 &&
            pa_stream_write(stream_, waiting_.data(), n, nullptr, 0, PA_SEEK_RELATIVE) >= 0) {
            waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
            writtenBytes_ += static_cast<int64_t>(n);
        }
    }
    // What left the server's buffer has been played; dropped sound counts
    // as played too.
    if (!blocks_) return;
    const int64_t played =
        std::max<int64_t>(0, writtenBytes_ + droppedBytes_ - inServer()) / kBlockBytes;
    if (played > playedBlocks_) {
        blocks_->played(static_cast<int>(played - playedBlocks_));
        playedBlocks_ = played;
    }
}

}  // namespace camwave
