#pragma once
// Echo cancellation and noise suppression of the microphone signal before it
// is coded. What the speaker plays (the far end) is fed in as the reference;
// the microphone signal (the near end) comes out with that echo and steady
// background noise removed. 8 kHz mono 16-bit, worked in 10 ms pieces; any
// length may be fed, and processed samples come out as pieces complete.
//
// Threads: farEnd() and process() may run on different threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace webrtc {
class AudioProcessing;
}

namespace camwave {

class EchoCanceller {
public:
    static constexpr int kRate = 8000;
    static constexpr size_t kPiece = kRate / 100;  // 10 ms

    using Out = std::function<void(const int16_t* pcm, size_t samples)>;

    EchoCanceller();
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // Off: process() passes the microphone through unchanged.
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_ && apm_ != nullptr; }
    // The delay between feeding a far-end sample and hearing it at the
    // microphone, as far as the devices tell; the canceller also finds the
    // delay on its own.
    void setDelayMs(int ms) { delayMs_ = ms; }

    void farEnd(const int16_t* pcm, size_t samples);
    // Cleans near-end samples and hands them to `out` in 10 ms pieces.
    void process(const int16_t* pcm, size_t samples, const Out& out);

private:
    void runPiece(const Out& out);

    std::unique_ptr<webrtc::AudioProcessing> apm_;
    std::atomic<bool> enabled_{true};
    std::atomic<int> delayMs_{40};
    std::mutex lock_;  // one call into the processor at a time
    std::vector<int16_t> farPending_;
    std::vector<int16_t> nearPending_;
};

}  // namespace camwave
