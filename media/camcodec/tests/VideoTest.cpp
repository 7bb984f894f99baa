/*
 * Tests the H.264 encoder and decoder on generated test pictures. A round trip is scored by PSNR
 * against the source and against its vertical mirror, so that a row-order mistake shows. Other
 * tests cover the frame sizes and input checks at call settings and decoding of malformed input.
 * Two tests go through the ffmpeg program in both directions, using files in a scratch folder that
 * is removed once the output has been read.
 */
#include <camcodec/H264Decoder.h>
#include <camcodec/H264Encoder.h>
#include <gtest/gtest.h>

#include <testsupport/TestSignals.h>
#include "ToolRunner.h"

using namespace camcodec;
using namespace camcodec::test;

namespace {

// Only the tests use this rate; at the call's 5000 bit/s the picture is
// recognisable but far too coarse to measure the round trip by.
constexpr int64_t kTestBitRate = 600000;
constexpr int kFrames = 30;

// Mirrors a picture top to bottom: source row r lands at row kFrameHeight-1-r. The input must hold
// kFrameHeight rows of kFrameRowBytes each.
std::vector<uint8_t> flipped(const std::vector<uint8_t>& p) {
    std::vector<uint8_t> out(p.size());
    for (int row = 0; row < kFrameHeight; ++row) {
        std::copy_n(&p[row * kFrameRowBytes], kFrameRowBytes,
                    &out[(kFrameHeight - 1 - row) * kFrameRowBytes]);
    }
    return out;
}

TEST(H264, RoundTripKeepsThePictureAndItsRowOrder) {
    H264Encoder enc(kTestBitRate);
    H264Decoder dec;
    ASSERT_TRUE(enc.ok());
    ASSERT_TRUE(dec.ok());
    std::vector<uint8_t> packet(1 << 16), picture(kFrameBytes);
    // worst starts high and keeps the lowest PSNR; worstFlipped starts at zero and keeps the
    // highest. Passing needs every frame close to its source and none close to its mirror.
    double worst = 99, worstFlipped = 0;
    for (int i = 0; i < kFrames; ++i) {
        const auto source = testPicture(i);
        size_t size = 0;
        ASSERT_TRUE(enc.encode(source.data(), source.size(), packet.data(), packet.size(), size));
        ASSERT_GT(size, 0u);
        // Zero delay: every packet gives its picture at once.
        ASSERT_TRUE(dec.decode(packet.data(), size, picture.data())) << i;
        worst = std::min(worst, psnr(source.data(), picture.data(), kFrameBytes));
        const auto upsideDown = flipped(source);
        worstFlipped = std::max(worstFlipped, psnr(upsideDown.data(), picture.data(), kFrameBytes));
    }
    // Colour subsampling alone limits this picture to about 32 dB.
    EXPECT_GT(worst, 30.0);
    // A decoder that reversed the row order would score high against the flipped source. Staying
    // under 20 dB shows that rows come out in source order.
    EXPECT_LT(worstFlipped, 20.0);
}

TEST(H264, CallSettingsGiveSmallFramesAndRejectWrongInput) {
    H264Encoder enc;
    ASSERT_TRUE(enc.ok());
    std::vector<uint8_t> out(kEncodedCopyLimit, 0xEE);
    size_t size = 0;
    const auto source = testPicture(0);
    // One byte short of a picture, and a null source with the right size, must both be refused.
    EXPECT_FALSE(enc.encode(source.data(), source.size() - 1, out.data(), out.size(), size));
    EXPECT_FALSE(enc.encode(nullptr, source.size(), out.data(), out.size(), size));
    for (int i = 0; i < 12; ++i) {
        const auto p = testPicture(i);
        ASSERT_TRUE(enc.encode(p.data(), p.size(), out.data(), out.size(), size));
        if (i > 0) {
            EXPECT_LE(size, kMaxSentFrameBytes) << i;
        }
    }
    // A copy never exceeds the capacity given, whatever the packet's size.
    std::vector<uint8_t> tiny(8, 0);
    // A guard byte sits at index 8, just past the capacity of 8 passed to encode. size still
    // reports the whole packet (more than 8 bytes), while the guard must remain 0x77.
    tiny.push_back(0x77);
    ASSERT_TRUE(enc.encode(source.data(), source.size(), tiny.data(), 8, size));
    EXPECT_GT(size, 8u);
    EXPECT_EQ(tiny[8], 0x77);
}

TEST(H264, DecoderSurvivesGarbage) {
    H264Decoder dec;
    std::vector<uint8_t> picture(kFrameBytes);
    // An empty buffer, a bare start code, a start code followed by a few stray bytes, and 4096
    // bytes of one repeated value; decode must return false for each.
    const std::vector<std::vector<uint8_t>> inputs = {
        {}, {0, 0, 0, 1}, {0, 0, 1, 0x67, 0xFF, 0xFF, 0xFF}, std::vector<uint8_t>(4096, 0xA5)};
    for (const auto& in : inputs) EXPECT_FALSE(dec.decode(in.data(), in.size(), picture.data()));
    // And still decodes a real stream afterwards.
    H264Encoder enc(kTestBitRate);
    std::vector<uint8_t> packet(1 << 16);
    size_t size = 0;
    const auto source = testPicture(3);
    ASSERT_TRUE(enc.encode(source.data(), source.size(), packet.data(), packet.size(), size));
    // The same decoder object must still decode a real packet after the garbage, so bad input does
    // not leave it unusable.
    EXPECT_TRUE(dec.decode(packet.data(), size, picture.data()));
}

// A peer may send any picture size; it is scaled to the call size.
TEST(H264Interop, OtherPictureSizesAreScaledToTheCallSize) {
    const auto dir = scratchDir("size");
    ASSERT_TRUE(runFfmpeg("lavfi", "testsrc=size=320x240:rate=15",
                          "-frames:v 1 -c:v libx264 -tune zerolatency -f h264",
                          dir / "large.h264"));
    const auto stream = readFile(dir / "large.h264");
    std::filesystem::remove_all(dir);
    H264Decoder dec;
    // The buffer is 16 bytes longer than a picture and filled with 0xCD, so any write past
    // kFrameBytes would change the byte at that index.
    std::vector<uint8_t> picture(kFrameBytes + 16, 0xCD);
    ASSERT_TRUE(dec.decode(stream.data(), stream.size(), picture.data()));
    EXPECT_EQ(picture[kFrameBytes], 0xCD);  // nothing written past one picture
    // More than a quarter of the bytes above 64 shows that a scaled picture was written, not a
    // dark or untouched buffer.
    EXPECT_GT(std::count_if(picture.begin(), picture.begin() + kFrameBytes,
                            [](uint8_t b) { return b > 64; }),
              static_cast<long>(kFrameBytes / 4));
}

TEST(H264Interop, FfmpegDecodesOurStream) {
    H264Encoder enc(kTestBitRate);
    std::vector<uint8_t> stream, packet(1 << 16), sources;
    for (int i = 0; i < kFrames; ++i) {
        const auto p = testPicture(i);
        sources.insert(sources.end(), p.begin(), p.end());
        size_t size = 0;
        ASSERT_TRUE(enc.encode(p.data(), p.size(), packet.data(), packet.size(), size));
        // Each packet is appended as it comes, forming one elementary stream that ffmpeg reads
        // from a file.
        stream.insert(stream.end(), packet.begin(), packet.begin() + static_cast<long>(size));
    }
    const auto dir = scratchDir("h264");
    writeFile(dir / "video.h264", stream);
    ASSERT_TRUE(
        runFfmpeg("h264", dir / "video.h264", "-f rawvideo -pix_fmt bgr24", dir / "video.bgr"));
    const auto decoded = readFile(dir / "video.bgr");
    std::filesystem::remove_all(dir);
    // Equal length means ffmpeg produced one raw bgr24 picture per encoded frame, so frame i
    // starts at i*kFrameBytes in both buffers.
    ASSERT_EQ(decoded.size(), sources.size());
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_GT(psnr(&sources[i * kFrameBytes], &decoded[i * kFrameBytes], kFrameBytes), 30.0)
            << i;
    }
}

}  // namespace
