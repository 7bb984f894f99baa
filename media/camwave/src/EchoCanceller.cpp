/*
 * Wraps a WebRTC audio processor. Far-end samples gather in farPending_ and go in as the reverse
 * stream, 80 samples (8000/100) at a time. Near-end samples gather in nearPending_, are cleaned
 * piece by piece and come out as 16-bit. lock_ keeps the two threads from calling into the
 * processor at once and guards farPending_. Leftovers shorter than a piece wait for the next call.
 */
#include "EchoCanceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>

namespace camwave {

namespace {

void toFloat(const int16_t* in, float* out, size_t n) {
    // Dividing by 32768 maps -32768 to exactly -1.0.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(in[i]) / 32768.0f;
}

void toInt(const float* in, int16_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Processing can push values past ±1.0, so they are clamped before the cast. For example,
        // 1.0 becomes 32768, which clamps to 32767.
        const float v = std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f);
        out[i] = static_cast<int16_t>(v);
    }
}

}  // namespace

EchoCanceller::EchoCanceller() {
    webrtc::Config config;
    // The playback queue makes the echo path long and not exactly known: the
    // longer filter and the canceller's own delay estimate cover it.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    apm_.reset(webrtc::AudioProcessing::Create(config));
    // Create() may give null. enabled() then stays false, process() passes audio through and
    // farEnd() ignores its input.
    if (!apm_) return;
    apm_->high_pass_filter()->Enable(true);
    apm_->echo_cancellation()->enable_drift_compensation(false);
    apm_->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    apm_->echo_cancellation()->Enable(true);
    apm_->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
    apm_->noise_suppression()->Enable(true);
}

EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::farEnd(const int16_t* pcm, size_t samples) {
    if (!apm_ || pcm == nullptr) return;
    std::lock_guard lock(lock_);
    farPending_.insert(farPending_.end(), pcm, pcm + samples);
    const webrtc::StreamConfig config(kRate, 1);
    float piece[kPiece];
    size_t used = 0;
    // With 200 samples pending, two pieces run, used ends at 160, and 40 samples stay for later.
    while (farPending_.size() - used >= kPiece) {
        toFloat(farPending_.data() + used, piece, kPiece);
        float* channel = piece;
        apm_->ProcessReverseStream(&channel, config, config, &channel);
        used += kPiece;
    }
    // One erase after the loop, rather than one per piece.
    farPending_.erase(farPending_.begin(), farPending_.begin() + static_cast<std::ptrdiff_t>(used));
}

void EchoCanceller::process(const int16_t* pcm, size_t samples, const Out& out) {
    if (!enabled()) {
        if (samples > 0) out(pcm, samples);
        return;
    }
    nearPending_.insert(nearPending_.end(), pcm, pcm + samples);
    while (nearPending_.size() >= kPiece) runPiece(out);
}

void EchoCanceller::runPiece(const Out& out) {
    float piece[kPiece];
    int16_t cleaned[kPiece];
    toFloat(nearPending_.data(), piece, kPiece);
    // The piece is copied out before it is erased from the buffer.
    nearPending_.erase(nearPending_.begin(), nearPending_.begin() + kPiece);
    {
        std::lock_guard lock(lock_);
        const webrtc::StreamConfig config(kRate, 1);
        float* channel = piece;
        // The latest delay is applied before every piece, so setDelayMs() takes effect on the next
        // piece.
        apm_->set_stream_delay_ms(delayMs_.load());
        apm_->ProcessStream(&channel, config, config, &channel);
    }
    toInt(piece, cleaned, kPiece);
    out(cleaned, kPiece);
}

}  // namespace camwave
