// The echo canceller on its own: a far-end signal that comes back to the
// microphone delayed and attenuated is removed after the canceller has
// converged, while near-end speech still passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <testsupport/TestSignals.h>
#include "EchoCanceller.h"

using camwave::EchoCanceller;

namespace {

double energyDb(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return 10 * std::log10(sum / double(to - from) + 1e-9);
}

// The signal scaled to a talking level (RMS about -20 dBFS).
std::vector<int16_t> atSpeechLevel(std::vector<int16_t> s) {
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    const double gain = 3300.0 / std::sqrt(sum / double(s.size()) + 1e-9);
    for (int16_t& v : s) v = int16_t(std::clamp(v * gain, -32768.0, 32767.0));
    return s;
}

struct EchoRun {
    std::vector<int16_t> in, out;
};

// Feeds far and near in 10 ms steps, as the devices would, with the echo
// `delay` samples late and `gain` times as loud; `near` is added on top.
EchoRun runEcho(const std::vector<int16_t>& far, const std::vector<int16_t>& near, size_t delay,
                double gain, bool enabled = true) {
    EchoCanceller aec;
    aec.setEnabled(enabled);
    aec.setDelayMs(int(delay * 1000 / EchoCanceller::kRate));
    EchoRun r;
    r.in.resize(far.size());
    for (size_t i = 0; i < far.size(); ++i) {
        const double echo = i >= delay ? far[i - delay] * gain : 0;
        r.in[i] = int16_t(std::clamp(echo + near[i], -32768.0, 32767.0));
    }
    for (size_t at = 0; at + EchoCanceller::kPiece <= far.size(); at += EchoCanceller::kPiece) {
        aec.farEnd(&far[at], EchoCanceller::kPiece);
        aec.process(&r.in[at], EchoCanceller::kPiece,
                    [&](const int16_t* pcm, size_t n) { r.out.insert(r.out.end(), pcm, pcm + n); });
    }
    return r;
}

}  // namespace

TEST(EchoCanceller, RemovesADelayedAttenuatedEchoAndLetsNearSpeechThrough) {
    constexpr size_t kRate = EchoCanceller::kRate;
    const size_t total = 14 * kRate;
    // Far-end speech for the first 10 s, then silence while the near end talks.
    std::vector<int16_t> far =
        atSpeechLevel(camcodec::test::samplesOf(camcodec::test::voicedSpeech(total)));
    std::fill(far.begin() + 10 * kRate, far.end(), 0);
    std::vector<int16_t> near(total, 0);
    const auto talk =
        atSpeechLevel(camcodec::test::samplesOf(camcodec::test::voicedSpeech(4 * kRate)));
    for (size_t i = 0; i < talk.size(); ++i)
        near[10 * kRate + i] = int16_t(talk[(i + 1234) % talk.size()] / 2);

    struct Case {
        size_t delay;
        double gain;
    };
    for (const Case& c : {Case{kRate * 60 / 1000, 0.5}, Case{kRate * 180 / 1000, 0.3}}) {
        SCOPED_TRACE(c.delay);
        const EchoRun r = runEcho(far, near, c.delay, c.gain);
        ASSERT_EQ(r.out.size(), r.in.size());
        // Echo only, after 5 s of convergence.
        const double echoIn = energyDb(r.in, 5 * kRate, 10 * kRate);
        const double echoOut = energyDb(r.out, 5 * kRate, 10 * kRate);
        EXPECT_GE(echoIn - echoOut, 20.0) << "in " << echoIn << " dB, out " << echoOut << " dB";
        // Near-end speech alone (skipping the echo tail) keeps its level within 6 dB.
        const double nearIn = energyDb(r.in, 11 * kRate, 14 * kRate);
        const double nearOut = energyDb(r.out, 11 * kRate, 14 * kRate);
        EXPECT_LE(std::abs(nearIn - nearOut), 6.0)
            << "in " << nearIn << " dB, out " << nearOut << " dB";
        std::printf("delay %zu ms: echo reduced by %.1f dB, near-end speech changed by %.1f dB\n",
                    c.delay * 1000 / kRate, echoIn - echoOut, nearOut - nearIn);
    }
}

TEST(EchoCanceller, SwitchedOffPassesTheMicrophoneUnchanged) {
    const auto far = camcodec::test::samplesOf(camcodec::test::voicedSpeech(8000));
    const std::vector<int16_t> near(far.size(), 0);
    const EchoRun r = runEcho(far, near, 400, 0.5, false);
    EXPECT_EQ(r.out, r.in);
}
