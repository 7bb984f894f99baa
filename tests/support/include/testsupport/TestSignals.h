#pragma once
// Synthetic inputs for the codec tests and benchmarks.

#include <camcodec/VideoFrame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace camcodec::test {

// A voiced, speech-like signal at 8 kHz: a glottal pulse train whose pitch
// glides around 120 Hz, shaped by three formant resonators, with a syllable
// envelope. Samples as little-endian 16-bit bytes.
inline std::vector<uint8_t> voicedSpeech(size_t samples) {
    constexpr double kRate = 8000.0;
    struct Resonator {
        double a1, a2, y1 = 0, y2 = 0;
        Resonator(double freq, double bandwidth) {
            const double r = std::exp(-M_PI * bandwidth / kRate);
            a1 = 2 * r * std::cos(2 * M_PI * freq / kRate);
            a2 = -r * r;
        }
        double step(double x) {
            const double y = x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    Resonator f1(700, 80), f2(1220, 90), f3(2600, 120);
    std::vector<uint8_t> out(samples * 2);
    double phase = 0;
    for (size_t n = 0; n < samples; ++n) {
        const double t = n / kRate;
        const double pitch = 120 + 20 * std::sin(2 * M_PI * 1.5 * t);
        phase += pitch / kRate;
        double pulse = 0;
        if (phase >= 1) {
            phase -= 1;
            pulse = 1;
        }
        const double envelope = 0.55 + 0.45 * std::sin(2 * M_PI * 3 * t);
        const double v = f3.step(f2.step(f1.step(pulse))) * envelope;
        const auto s = static_cast<int16_t>(std::clamp(v * 180.0, -32000.0, 32000.0));
        out[2 * n] = static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF);
        out[2 * n + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
    }
    return out;
}

inline std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return s;
}

// A picture in the call format whose content moves with `index`: a diagonal
// gradient, a bright square and a dark band near the bottom row, so that a
// picture turned upside down no longer matches.
inline std::vector<uint8_t> testPicture(int index) {
    std::vector<uint8_t> p(kFrameBytes);
    for (int row = 0; row < kFrameHeight; ++row) {
        for (int x = 0; x < kFrameWidth; ++x) {
            uint8_t* px = &p[row * kFrameRowBytes + x * 3];
            const bool square = x >= 40 + index && x < 80 + index && row >= 60 && row < 100;
            px[0] = static_cast<uint8_t>((x + row + index * 2) & 0xFF);
            px[1] = static_cast<uint8_t>(row * 255 / kFrameHeight);
            px[2] = square ? 240 : static_cast<uint8_t>(x * 255 / kFrameWidth);
            if (row < 20) px[0] = px[1] = px[2] = 16;
        }
    }
    return p;
}

inline double psnr(const uint8_t* a, const uint8_t* b, size_t size) {
    double sum = 0;
    for (size_t i = 0; i < size; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / size;
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The highest normalised correlation of b against a over lags 0..maxLag:
// how much two waveforms look alike, allowing for a coder's delay.
inline double bestCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                              int maxLag) {
    double best = -1;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i + lag < b.size() && i < a.size(); ++i) {
            ab += double(a[i]) * b[i + lag];
            aa += double(a[i]) * a[i];
            bb += double(b[i + lag]) * b[i + lag];
        }
        best = std::max(best, ab / std::sqrt(aa * bb + 1e-9));
    }
    return best;
}

}  // namespace camcodec::test
