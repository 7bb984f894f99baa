/*
 * Cuts recorded PCM into 960-byte blocks for the speech encoder, and admits decoded received
 * blocks to the output under a queued count that played() lowers.
 */
#include "camcodec/AudioBlocks.h"

#include <algorithm>

namespace camcodec {

void CaptureBlocks::feed(const uint8_t* pcm, size_t size) {
    while (size > 0) {
        // Takes only what completes the current block: with 900 pending and 1000 fed, 60 are
        // taken, the block is coded, and the other 940 start the next block.
        const size_t take = std::min(size, kPcmBlockBytes - pending_.size());
        pending_.insert(pending_.end(), pcm, pcm + take);
        pcm += take;
        size -= take;
        if (pending_.size() == kPcmBlockBytes) {
            if (encoder_.encode(pending_.data(), pending_.size(), coded_) && onBlock_) {
                onBlock_(coded_, kCodedBlockBytes);
            }
            pending_.clear();
        }
    }
}

bool PlaybackBlocks::play(const uint8_t* coded, size_t size) {
    receivedBytes_ += size;
    // Every call counts toward receivedBytes_, wrong sizes included, and a block is decoded before
    // the queue check, so a dropped block still passes through the decoder.
    if (size != kCodedBlockBytes || !decoder_.decode(coded, size, scratch_)) return false;
    if (queued_ >= kMaxQueued) return false;
    if (!write_ || !write_(scratch_, kPcmBlockBytes)) return false;
    ++queued_;
    return true;
}

void PlaybackBlocks::played(int blocks) {
    queued_ = std::max(0, queued_ - blocks);
}

}  // namespace camcodec
