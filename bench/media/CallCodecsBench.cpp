// Speech and video coding of calls on one core.
#include <benchmark/benchmark.h>
#include <camcodec/H264Decoder.h>
#include <camcodec/H264Encoder.h>
#include <camcodec/SpeechCoder.h>

#include <testsupport/TestSignals.h>

using namespace camcodec;

namespace {

// One iteration codes and decodes 17 blocks, 1.02 s of speech.
void SpeechEncodeDecodeOneSecond(benchmark::State& state) {
    // The speech buffer holds kBlocks × 480 samples and is stepped through kPcmBlockBytes at a
    // time.
    constexpr size_t kBlocks = 17;
    const auto speech = test::voicedSpeech(kBlocks * 480);
    SpeechEncoder enc;
    SpeechDecoder dec;
    // Buffers are reused for every block; only the last decoded block survives.
    uint8_t coded[kCodedBlockBytes], pcm[kPcmBlockBytes];
    for (auto _ : state) {
        for (size_t b = 0; b < kBlocks; ++b) {
            enc.encode(speech.data() + b * kPcmBlockBytes, kPcmBlockBytes, coded);
            dec.decode(coded, kCodedBlockBytes, pcm);
        }
        // Marking pcm used keeps the encode and decode work from being optimised away.
        benchmark::DoNotOptimize(pcm);
    }
}
// Five repetitions, reporting only the aggregates across them.
BENCHMARK(SpeechEncodeDecodeOneSecond)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Thirty different test pictures, cycled so the encoder sees changing content.
std::vector<std::vector<uint8_t>> pictures() {
    std::vector<std::vector<uint8_t>> p;
    for (int i = 0; i < 30; ++i) p.push_back(test::testPicture(i));
    return p;
}

void H264EncodeFrame(benchmark::State& state) {
    const auto input = pictures();
    H264Encoder enc;
    std::vector<uint8_t> out(kEncodedCopyLimit);
    size_t i = 0, size = 0;
    for (auto _ : state) {
        // i++ % 30 walks the pictures in order and wraps around after the thirtieth.
        enc.encode(input[i++ % input.size()].data(), kFrameBytes, out.data(), out.size(), size);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(H264EncodeFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void H264DecodeFrame(benchmark::State& state) {
    const auto input = pictures();
    H264Encoder enc;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint8_t> out(kEncodedCopyLimit);
    // Packets are encoded once, before timing. The copy length is clamped to out.size(), so it
    // never reads past the buffer.
    for (const auto& p : input) {
        size_t size = 0;
        enc.encode(p.data(), kFrameBytes, out.data(), out.size(), size);
        packets.emplace_back(out.begin(),
                             out.begin() + static_cast<long>(std::min(size, out.size())));
    }
    H264Decoder dec;
    std::vector<uint8_t> picture(kFrameBytes);
    size_t i = 0;
    for (auto _ : state) {
        // Packets are decoded in the order they were encoded, wrapping after thirty.
        benchmark::DoNotOptimize(dec.decode(packets[i % packets.size()].data(),
                                            packets[i % packets.size()].size(), picture.data()));
        ++i;
    }
}
BENCHMARK(H264DecodeFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
