#pragma once
// H.264 encoding of call pictures: 176 x 144, 15 frames per second, a key
// frame every 10 pictures, no B-frames, zero-delay (each picture gives its
// packet at once), one thread.

#include <camcodec/VideoFrame.h>

#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace camcodec {

class H264Encoder {
public:
    static constexpr int64_t kCallBitRate = 5000;

    explicit H264Encoder(int64_t bitRate = kCallBitRate);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    bool ok() const { return context_ != nullptr; }

    // Encodes one picture (exactly kFrameBytes bytes, rows as given). Copies at
    // most `capacity` bytes of the packet to `out` and reports the packet's
    // full size in `encodedSize`. False when the input or the encoder fails.
    bool encode(const uint8_t* picture, size_t size, uint8_t* out, size_t capacity,
                size_t& encodedSize);

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* yuv_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int64_t pts_ = 0;
};

}  // namespace camcodec
