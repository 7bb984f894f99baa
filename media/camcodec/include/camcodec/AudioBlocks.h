#pragma once
// The audio paths apart from the devices: recorded PCM cut into 960-byte
// blocks and coded, and received coded blocks decoded and admitted to the
// output while fewer than six are queued there.

#include <camcodec/SpeechCoder.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace camcodec {

// Collects recorded bytes as the device delivers them and hands each full
// 960-byte block, coded into 60 bytes, to `onBlock`.
class CaptureBlocks {
public:
    using OnBlock = std::function<void(const uint8_t* coded, size_t size)>;
    explicit CaptureBlocks(OnBlock onBlock) : onBlock_(std::move(onBlock)) {}

    void feed(const uint8_t* pcm, size_t size);

private:
    OnBlock onBlock_;
    SpeechEncoder encoder_;
    std::vector<uint8_t> pending_;
    uint8_t coded_[kCodedBlockBytes] = {};
};

// Decodes received 60-byte blocks and writes them to the output while fewer
// than kMaxQueued are waiting there; a block that arrives when the output is
// full is decoded and dropped, which bounds the delay to 360 ms.
class PlaybackBlocks {
public:
    static constexpr int kMaxQueued = 6;
    // Writes one 960-byte block to the output; false when the output refused it.
    using Write = std::function<bool(const uint8_t* pcm, size_t size)>;
    explicit PlaybackBlocks(Write write) : write_(std::move(write)) {}

    // Returns true when the block went to the output.
    bool play(const uint8_t* coded, size_t size);
    // The output finished playing `blocks` blocks.
    void played(int blocks = 1);
    int queued() const { return queued_; }
    uint64_t receivedBytes() const { return receivedBytes_; }

private:
    Write write_;
    SpeechDecoder decoder_;
    int queued_ = 0;
    uint64_t receivedBytes_ = 0;
    uint8_t scratch_[kPcmBlockBytes] = {};
};

}  // namespace camcodec
