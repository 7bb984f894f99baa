/*
 * Codes 60 ms PCM blocks as six 10-byte G.729 Annex A frames with the bcg729 library, and decodes
 * them back. Each frame covers 80 little-endian 16-bit samples, so a 960-byte block splits into
 * six 160-byte slices. The encoder and the decoder each keep one channel state across calls,
 * opened in the constructor; a null state makes every call fail.
 */
#include "camcodec/SpeechCoder.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "camcodec/G729Frame.h"

namespace camcodec {

namespace {
constexpr size_t kFramesPerBlock = kCodedBlockBytes / kG729FrameBytes;
// The block sizes must agree: 6 frames of 80 samples of 2 bytes each is 960 bytes.
static_assert(kFramesPerBlock * kG729FrameSamples * 2 == kPcmBlockBytes);
}  // namespace

SpeechEncoder::SpeechEncoder() : state_(initBcg729EncoderChannel(0)) {}

SpeechEncoder::~SpeechEncoder() {
    if (state_ != nullptr) closeBcg729EncoderChannel(state_);
}

bool SpeechEncoder::encode(const uint8_t* pcm, size_t size, uint8_t out[kCodedBlockBytes]) {
    if (state_ == nullptr || pcm == nullptr || size != kPcmBlockBytes) return false;
    int16_t samples[kG729FrameSamples];
    uint8_t frame[kG729FrameBytes];
    for (size_t f = 0; f < kFramesPerBlock; ++f) {
        const uint8_t* in = pcm + f * kG729FrameSamples * 2;
        for (size_t i = 0; i < kG729FrameSamples; ++i) {
            // Samples are read little-endian: bytes 0x34, 0x12 give 0x1234.
            samples[i] = static_cast<int16_t>(in[2 * i] | in[2 * i + 1] << 8);
        }
        uint8_t length = 0;
        bcg729Encoder(state_, samples, frame, &length);
        // Any other frame length breaks the fixed 10-byte layout of the block, so the whole block
        // fails, though out may already hold earlier frames.
        if (length != kG729FrameBytes) return false;
        // The core hands the frame over as bits; the block layout is written
        // by our packer from the eleven parameters.
        packG729Frame(unpackG729Frame(frame), out + f * kG729FrameBytes);
    }
    return true;
}

SpeechDecoder::SpeechDecoder() : state_(initBcg729DecoderChannel()) {}

SpeechDecoder::~SpeechDecoder() {
    if (state_ != nullptr) closeBcg729DecoderChannel(state_);
}

bool SpeechDecoder::decode(const uint8_t* coded, size_t size, uint8_t out[kPcmBlockBytes]) {
    if (state_ == nullptr || coded == nullptr || size != kCodedBlockBytes) return false;
    int16_t samples[kG729FrameSamples];
    uint8_t frame[kG729FrameBytes];
    for (size_t f = 0; f < kFramesPerBlock; ++f) {
        packG729Frame(unpackG729Frame(coded + f * kG729FrameBytes), frame);
        bcg729Decoder(state_, frame, kG729FrameBytes, 0, 0, 0, samples);
        uint8_t* dst = out + f * kG729FrameSamples * 2;
        for (size_t i = 0; i < kG729FrameSamples; ++i) {
            const auto s = static_cast<uint16_t>(samples[i]);
            dst[2 * i] = static_cast<uint8_t>(s & 0xFF);
            // Each sample is written back low byte first, matching how encode() reads samples.
            dst[2 * i + 1] = static_cast<uint8_t>(s >> 8);
        }
    }
    return true;
}

}  // namespace camcodec
