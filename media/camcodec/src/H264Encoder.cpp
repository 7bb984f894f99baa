/*
 * Encodes call pictures to H.264 with the codec library, preferring libx264 and falling back to
 * any H.264 encoder. The constructor sets up the encoder, one reusable YUV 4:2:0 frame, and a
 * fixed same-size scaler from blue-green-red. Any failure leaves context_ null, so ok() is false
 * and encode() refuses. Each encode() converts one picture, stamps it with the next frame number
 * and takes at most one packet back.
 */
#include "camcodec/H264Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "QuietLogs.h"

namespace camcodec {

H264Encoder::H264Encoder(int64_t bitRate) {
    detail::quietCodecLogs();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (codec == nullptr) return;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) return;
    ctx->bit_rate = bitRate;
    ctx->width = kFrameWidth;
    ctx->height = kFrameHeight;
    // With a time base of 1/15 s, each pts step of one is one frame at 15 frames per second.
    ctx->time_base = AVRational{1, 15};
    ctx->framerate = AVRational{15, 1};
    ctx->gop_size = 10;
    ctx->max_b_frames = 0;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->thread_count = 1;
    // Look-ahead would hold pictures back; a call sends each picture at once.
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    yuv_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    scaler_ = sws_getContext(kFrameWidth, kFrameHeight, AV_PIX_FMT_BGR24, kFrameWidth, kFrameHeight,
                             AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (yuv_ == nullptr || packet_ == nullptr || scaler_ == nullptr) {
        avcodec_free_context(&ctx);
        return;
    }
    yuv_->format = AV_PIX_FMT_YUV420P;
    yuv_->width = kFrameWidth;
    yuv_->height = kFrameHeight;
    // The frame's planes are allocated once here and reused; encode() only makes them writable
    // again.
    if (av_frame_get_buffer(yuv_, 0) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    context_ = ctx;
}

H264Encoder::~H264Encoder() {
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&yuv_);
    avcodec_free_context(&context_);
}

bool H264Encoder::encode(const uint8_t* picture, size_t size, uint8_t* out, size_t capacity,
                         size_t& encodedSize) {
    encodedSize = 0;
    if (!ok() || picture == nullptr || size != kFrameBytes) return false;
    // The encoder may still hold a reference to the last picture's buffers, so they are made
    // writable before the scaler overwrites them.
    if (av_frame_make_writable(yuv_) < 0) return false;
    // The rows go in as stored, so a bottom-up bitmap is coded bottom row first
    // and the receiver gets a bottom-up bitmap back.
    const uint8_t* src[1] = {picture};
    const int srcStride[1] = {static_cast<int>(kFrameRowBytes)};
    sws_scale(scaler_, src, srcStride, 0, kFrameHeight, yuv_->data, yuv_->linesize);
    yuv_->pts = pts_++;
    if (avcodec_send_frame(context_, yuv_) < 0) return false;
    const int got = avcodec_receive_packet(context_, packet_);
    // A picture that yields no packet, a not-ready answer included, is reported as a failure with
    // encodedSize 0.
    if (got < 0) return false;
    encodedSize = static_cast<size_t>(packet_->size);
    // A packet larger than capacity is cut short, but encodedSize still gives its full size. For
    // example, a 7000-byte packet with capacity 6144 copies 6144 bytes and reports 7000.
    if (out != nullptr) std::memcpy(out, packet_->data, std::min(encodedSize, capacity));
    av_packet_unref(packet_);
    return true;
}

}  // namespace camcodec
