// Voice path latency on loopback: one 60 ms block of speech enters the
// encoder on A, crosses A's media session, the relay and B's media session,
// and leaves the decoder on B. Each iteration times one block; the counters
// give the median and the 99th percentile over the run.
#include <benchmark/benchmark.h>
#include <camcodec/SpeechCoder.h>
#include <mediarelay/MediaRelay.h>
#include <mediawire/MediaSession.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <testsupport/FakeAuthority.h>
#include <testsupport/FakeEngine.h>
#include <testsupport/TestSignals.h>

using namespace camcodec;
using Clock = std::chrono::steady_clock;

namespace {

// B's engine: decodes each received block and notes when it came out.
class DecodingEngine : public mediawire::test::FakeEngine {
public:
    // Decodes outside the lock, then records the time and bumps the count only for a successful
    // decode. It notifies either way, and the waiter's predicate filters out failed blocks.
    void playAudio(const unsigned char* d, unsigned n) override {
        uint8_t pcm[kPcmBlockBytes];
        const bool ok = speech.decode(d, n, pcm);
        std::lock_guard l(m);
        if (ok) {
            decodedAt = Clock::now();
            ++decoded;
        }
        cv.notify_all();
    }
    // Guards decodedAt and decoded, which playAudio writes while the benchmark loop reads them.
    std::mutex m;
    std::condition_variable cv;
    SpeechDecoder speech;
    Clock::time_point decodedAt;
    uint64_t decoded = 0;
};

void VoiceBlockThroughRelay(benchmark::State& state) {
    mediarelay::test::FakeAuthority authority;
    authority.login("20001", 0x7F000001);
    authority.login("20002", 0x7F000001);
    authority.accept("20001", "20002");
    mediarelay::MediaRelay relay(authority, "127.0.0.1", 0);
    if (!relay.start()) {
        state.SkipWithError("relay did not start");
        return;
    }
    mediawire::test::FakeEngine aEngine;
    DecodingEngine bEngine;
    mediawire::MediaSession a(aEngine), b(bEngine);
    a.initMediaNet(relay.port(), "127.0.0.1", 0);
    b.initMediaNet(relay.port(), "127.0.0.1", 0);
    a.askMedia(12, "20001", "20002");
    b.askMedia(12, "20002", "20001");
    // Both sessions must show a nonzero audio marker before timing starts; otherwise the run is
    // skipped.
    if (!mediawire::test::eventually([&] { return a.audioMarker() > 0 && b.audioMarker() > 0; })) {
        state.SkipWithError("the relay did not answer");
        return;
    }
    const auto speech = test::voicedSpeech(200 * 480);
    SpeechEncoder mic;
    uint8_t coded[kCodedBlockBytes];
    std::vector<double> micros;
    size_t block = 0;
    for (auto _ : state) {
        // Iteration k uses block k % 200, so the 1000 iterations cycle through the 200-block
        // speech track five times.
        const uint8_t* pcm = speech.data() + (block++ % 200) * kPcmBlockBytes;
        uint64_t before;
        {
            std::lock_guard l(bEngine.m);
            // Taking the count before sending lets the wait below recognise this block's decode
            // rather than an earlier one.
            before = bEngine.decoded;
        }
        const auto start = Clock::now();
        mic.encode(pcm, kPcmBlockBytes, coded);
        // Hands the coded block to A's session through the engine's callback, the way captured
        // audio would arrive, so the measured time spans encoding, both sessions, the relay and
        // decoding.
        aEngine.callback(0, coded, kCodedBlockBytes, aEngine.context);
        std::unique_lock l(bEngine.m);
        if (!bEngine.cv.wait_for(l, std::chrono::seconds(1),
                                 [&] { return bEngine.decoded > before; })) {
            state.SkipWithError("a block was lost");
            break;
        }
        const double us =
            std::chrono::duration<double, std::micro>(bEngine.decodedAt - start).count();
        // With manual time, the benchmark reports the measured encode-to-decode span in seconds
        // rather than the loop's wall time.
        state.SetIterationTime(us / 1e6);
        micros.push_back(us);
    }
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_ms"] = micros[micros.size() / 2] / 1000;
    // The 99th-percentile index is capped at the last element: 1000 samples give index 990, and 50
    // give 49.
    state.counters["p99_ms"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)] / 1000;
}
BENCHMARK(VoiceBlockThroughRelay)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
