/*
 * Decodes received H.264 payloads with the codec library and converts each finished picture to 176
 * x 144 blue-green-red. If the constructor fails at any step, context_ stays null, ok() is false
 * and decode() refuses. Each decode() copies the payload into a zero-padded buffer, sends it, and
 * drains every ready picture through convert(). convert() reuses one cached scaler for whatever
 * size and format the stream declares.
 */
#include "camcodec/H264Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "QuietLogs.h"

namespace camcodec {

H264Decoder::H264Decoder() {
    detail::quietCodecLogs();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (codec == nullptr) return;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) return;
    ctx->width = kFrameWidth;
    ctx->height = kFrameHeight;
    // One thread and low delay: each coded frame gives its picture at once.
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) {
        avcodec_free_context(&ctx);
        return;
    }
    context_ = ctx;
}

H264Decoder::~H264Decoder() {
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

bool H264Decoder::decode(const uint8_t* data, size_t size, uint8_t* out) {
    // The limit keeps the size plus padding within the int that the packet's size field holds.
    if (!ok() || data == nullptr || size == 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return false;
    input_.assign(data, data + size);
    // The decoder may read past the end of the data, so the padding after it must be zeros.
    input_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet_->data = input_.data();
    packet_->size = static_cast<int>(size);
    const int sent = avcodec_send_packet(context_, packet_);
    // The packet only borrows input_, so its pointer is cleared and holds nothing into a buffer
    // that the next call may reallocate.
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0) return false;
    bool pictured = false;
    // Drain what is ready; the last complete picture wins.
    while (avcodec_receive_frame(context_, frame_) == 0) {
        pictured = convert(out) || pictured;
        av_frame_unref(frame_);
    }
    return pictured;
}

bool H264Decoder::convert(uint8_t* out) {
    // A frame with no size or format cannot set up a scaler, so it counts as no picture.
    if (frame_->width <= 0 || frame_->height <= 0 || frame_->format < 0) return false;
    scaler_ = sws_getCachedContext(
        scaler_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
        kFrameWidth, kFrameHeight, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return false;
    // The scaler writes into a padded picture of its own, then exactly one
    // frame is copied out.
    picture_.resize(kFrameBytes + 64);
    uint8_t* dst[1] = {picture_.data()};
    const int dstStride[1] = {static_cast<int>(kFrameRowBytes)};
    // If fewer than 144 rows come out, the scale failed and out is left untouched.
    if (sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, dst, dstStride) !=
        kFrameHeight) {
        return false;
    }
    std::memcpy(out, picture_.data(), kFrameBytes);
    return true;
}

}  // namespace camcodec
