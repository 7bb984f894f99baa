#pragma once
// H.264 decoding of received call video into the call picture format. The
// input is outside data: any size or picture format the stream declares is
// scaled to 176 x 144.

#include <camcodec/VideoFrame.h>

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace camcodec {

class H264Decoder {
public:
    H264Decoder();
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    bool ok() const { return context_ != nullptr; }

    // Feeds one coded frame; when a picture is complete, writes it to `out`
    // (kFrameBytes bytes) and returns true.
    bool decode(const uint8_t* data, size_t size, uint8_t* out);

private:
    bool convert(uint8_t* out);

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::vector<uint8_t> input_;    // the coded frame plus the decoder's zero padding
    std::vector<uint8_t> picture_;  // the scaler's output
};

}  // namespace camcodec
