#pragma once
// Speech blocks: 960 bytes of 8 kHz mono 16-bit PCM (60 ms) coded as six
// G.729 Annex A frames in 60 bytes, and back.

#include <cstddef>
#include <cstdint>
#include <memory>

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

namespace camcodec {

inline constexpr size_t kPcmBlockBytes = 960;
inline constexpr size_t kCodedBlockBytes = 60;

class SpeechEncoder {
public:
    SpeechEncoder();
    ~SpeechEncoder();
    SpeechEncoder(const SpeechEncoder&) = delete;
    SpeechEncoder& operator=(const SpeechEncoder&) = delete;

    // `pcm` must hold exactly 960 bytes (little-endian samples); writes 60 bytes.
    bool encode(const uint8_t* pcm, size_t size, uint8_t out[kCodedBlockBytes]);

private:
    bcg729EncoderChannelContextStruct_struct* state_;
};

class SpeechDecoder {
public:
    SpeechDecoder();
    ~SpeechDecoder();
    SpeechDecoder(const SpeechDecoder&) = delete;
    SpeechDecoder& operator=(const SpeechDecoder&) = delete;

    // `coded` must hold exactly 60 bytes; writes 960 bytes of PCM.
    bool decode(const uint8_t* coded, size_t size, uint8_t out[kPcmBlockBytes]);

private:
    bcg729DecoderChannelContextStruct_struct* state_;
};

}  // namespace camcodec
