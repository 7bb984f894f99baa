/*
 * Tests the G.729 frame layout, the speech coder, the audio block paths, and interoperation with
 * FFmpeg's G.729 decoder. The layout test checks exact bit positions and a seeded random round
 * trip. The block tests check the cutting of arbitrary feed pieces and the six-block playback cap.
 * The interop test decodes our coded stream with the ffmpeg tool and compares the two waveforms.
 */
#include <camcodec/AudioBlocks.h>
#include <camcodec/G729Frame.h>
#include <camcodec/SpeechCoder.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <testsupport/TestSignals.h>
#include "ToolRunner.h"

using namespace camcodec;
using namespace camcodec::test;

namespace {

TEST(G729Frame, PacksTheParameterLayout) {
    G729Params allOnes;
    allOnes.fill(0xFFFF);
    uint8_t out[10];
    packG729Frame(allOnes, out);
    // The widths sum to 80 bits, so all-ones parameters fill all ten bytes.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 10), std::vector<uint8_t>(10, 0xFF));

    G729Params firstTwo{};
    firstTwo[0] = 0x80;
    firstTwo[1] = 0x200;
    // Parameter 0's top bit is bit 0, and parameter 1's top bit (0x200 of 10 bits) is bit 8, so
    // each sets 0x80 of its own byte.
    packG729Frame(firstTwo, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 10),
              (std::vector<uint8_t>{0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Last parameter (7 bits) ends in the low bits of the last byte.
    G729Params last{};
    last[10] = 1;
    packG729Frame(last, out);
    EXPECT_EQ(out[9], 0x01);
    EXPECT_EQ(unpackG729Frame(out), last);

    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        G729Params p;
        for (size_t k = 0; k < p.size(); ++k)
            p[k] = static_cast<uint16_t>(rng() & ((1u << kG729ParamBits[k]) - 1));
        packG729Frame(p, out);
        ASSERT_EQ(unpackG729Frame(out), p);
    }
}

TEST(SpeechCoder, SilentBlockRoundTripAndWrongSizes) {
    SpeechEncoder enc;
    SpeechDecoder dec;
    const std::vector<uint8_t> silence(kPcmBlockBytes, 0);
    uint8_t coded[kCodedBlockBytes];
    uint8_t pcm[kPcmBlockBytes];
    ASSERT_TRUE(enc.encode(silence.data(), silence.size(), coded));
    ASSERT_TRUE(dec.decode(coded, sizeof coded, pcm));
    const auto samples = samplesOf(std::vector<uint8_t>(pcm, pcm + kPcmBlockBytes));
    for (int16_t s : samples) EXPECT_LE(std::abs(s), 8);

    for (size_t bad : {size_t{0}, size_t{959}, size_t{961}}) {
        // Each buffer is one byte longer than the size passed, so the refusal comes from the size
        // check, not from a short buffer.
        std::vector<uint8_t> in(bad + 1, 0);
        EXPECT_FALSE(enc.encode(in.data(), bad, coded)) << bad;
    }
    for (size_t bad : {size_t{0}, size_t{59}, size_t{61}}) {
        std::vector<uint8_t> in(bad + 1, 0);
        EXPECT_FALSE(dec.decode(in.data(), bad, pcm)) << bad;
    }
}

TEST(AudioBlocks, CaptureCutsArbitraryPiecesIntoCodedBlocks) {
    // voicedSpeech counts samples, so 1920 samples make 3840 bytes.
    const auto speech = voicedSpeech(1920);  // four blocks
    std::vector<std::vector<uint8_t>> blocks;
    CaptureBlocks capture([&](const uint8_t* c, size_t n) { blocks.emplace_back(c, c + n); });
    capture.feed(speech.data(), 1000);
    capture.feed(speech.data() + 1000, 1);
    // The feeds total 1000 + 1 + 2834 = 3835 bytes: three full blocks, with 955 bytes left
    // pending.
    capture.feed(speech.data() + 1001, speech.size() - 1001 - 5);  // last block incomplete
    ASSERT_EQ(blocks.size(), 3u);

    // A fresh encoder given the blocks in order must produce the same bytes, so cutting the input
    // into pieces changes nothing in the coded output.
    SpeechEncoder reference;
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint8_t coded[kCodedBlockBytes];
        ASSERT_TRUE(reference.encode(speech.data() + i * kPcmBlockBytes, kPcmBlockBytes, coded));
        EXPECT_EQ(blocks[i], std::vector<uint8_t>(coded, coded + kCodedBlockBytes)) << i;
    }
}

TEST(AudioBlocks, PlaybackQueuesAtMostSixAndDropsWrongSizes) {
    std::vector<std::vector<uint8_t>> written;
    PlaybackBlocks playback([&](const uint8_t* p, size_t n) {
        written.emplace_back(p, p + n);
        return true;
    });
    const std::vector<uint8_t> coded(kCodedBlockBytes, 0);
    EXPECT_FALSE(playback.play(coded.data(), 59));
    EXPECT_FALSE(playback.play(coded.data(), 61));
    EXPECT_TRUE(written.empty());
    // Only the first six plays succeed; the seventh finds six queued and is dropped.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(playback.play(coded.data(), coded.size()), i < 6) << i;
    EXPECT_EQ(written.size(), 6u);
    EXPECT_EQ(written[0].size(), kPcmBlockBytes);
    // One finished block frees one place, so the next play succeeds and the count is back at six.
    playback.played();
    EXPECT_TRUE(playback.play(coded.data(), coded.size()));
    EXPECT_EQ(playback.queued(), 6);
    // The count covers every call: 59 + 61 for the wrong sizes, plus eight 60-byte blocks (seven,
    // then one more), the dropped one included.
    EXPECT_EQ(playback.receivedBytes(), 59u + 61u + 8u * 60u);
}

// Speech coded by us is decoded by FFmpeg's own G.729 decoder into a waveform
// that still looks like the source and that agrees with our decoder.
TEST(SpeechInterop, FfmpegDecodesOurBlocks) {
    const size_t kBlocks = 50;  // 3 s
    const auto source = voicedSpeech(kBlocks * 480);
    SpeechEncoder enc;
    SpeechDecoder dec;
    std::vector<uint8_t> stream, ours;
    for (size_t b = 0; b < kBlocks; ++b) {
        uint8_t coded[kCodedBlockBytes], pcm[kPcmBlockBytes];
        ASSERT_TRUE(enc.encode(source.data() + b * kPcmBlockBytes, kPcmBlockBytes, coded));
        ASSERT_TRUE(dec.decode(coded, kCodedBlockBytes, pcm));
        stream.insert(stream.end(), coded, coded + kCodedBlockBytes);
        ours.insert(ours.end(), pcm, pcm + kPcmBlockBytes);
    }
    const auto dir = scratchDir("g729");
    writeFile(dir / "speech.g729", stream);
    ASSERT_TRUE(
        runFfmpeg("g729", dir / "speech.g729", "-f s16le -ac 1 -ar 8000", dir / "speech.raw"));
    const auto theirs = samplesOf(readFile(dir / "speech.raw"));
    std::filesystem::remove_all(dir);
    // FFmpeg must return every sample, 480 per block, because the comparison loop below indexes
    // theirs for each sample of mine.
    ASSERT_EQ(theirs.size(), kBlocks * 480);

    const auto src = samplesOf(source);
    const auto mine = samplesOf(ours);
    // Recognisable: the decoded speech follows the source (the codec delays it a little).
    EXPECT_GT(bestCorrelation(src, theirs, 80), 0.8);
    EXPECT_GT(bestCorrelation(src, mine, 80), 0.8);
    // Two decoders of one bitstream: the same waveform within a small error.
    double signal = 0, noise = 0;
    for (size_t i = 0; i < mine.size(); ++i) {
        signal += double(mine[i]) * mine[i];
        noise += (double(mine[i]) - theirs[i]) * (double(mine[i]) - theirs[i]);
    }
    // The 1e-9 keeps the ratio finite when the two decoders agree exactly.
    const double snr = 10 * std::log10(signal / (noise + 1e-9));
    RecordProperty("decoder_agreement_snr_db", std::to_string(snr));
    // The two decoders differ in their post-filter arithmetic, so they are not
    // sample-exact; measured here: 17.7 dB and a correlation of 0.992 with no
    // time shift. The tolerance: at least 15 dB and 0.98.
    EXPECT_GT(snr, 15.0);
    EXPECT_GT(bestCorrelation(mine, theirs, 0), 0.98);
}

}  // namespace
