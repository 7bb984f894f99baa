// Two media sessions call each other through the relay with voice and video
// coded by the call codecs, and each side decodes what the other sent.
#include <camcodec/H264Decoder.h>
#include <camcodec/H264Encoder.h>
#include <camcodec/SpeechCoder.h>
#include <gtest/gtest.h>
#include <mediarelay/MediaRelay.h>
#include <mediawire/MediaSession.h>

#include <cmath>
#include <mutex>

#include <testsupport/FakeAuthority.h>
#include <testsupport/FakeEngine.h>
#include <testsupport/TestSignals.h>

using namespace camcodec;
using mediawire::test::eventually;

namespace {

// An engine that decodes what it is asked to play.
class DecodingEngine : public mediawire::test::FakeEngine {
public:
    // Decodes each block into `kPcmBlockBytes` of PCM and appends it; blocks that fail to decode
    // add nothing. The mutex is there because the session delivers data from its own threads while
    // the test polls.
    void playAudio(const unsigned char* d, unsigned n) override {
        uint8_t pcm[kPcmBlockBytes];
        std::lock_guard l(m);
        if (speech.decode(d, n, pcm)) heard.insert(heard.end(), pcm, pcm + kPcmBlockBytes);
    }
    // Stores each decoded picture of `kFrameBytes`; a failed decode stores nothing.
    void playVideo(const unsigned char* d, int n) override {
        std::vector<uint8_t> picture(kFrameBytes);
        std::lock_guard l(m);
        if (video.decode(d, static_cast<size_t>(n), picture.data()))
            seen.push_back(std::move(picture));
    }
    size_t heardBytes() {
        std::lock_guard l(m);
        return heard.size();
    }
    size_t seenPictures() {
        std::lock_guard l(m);
        return seen.size();
    }

    std::mutex m;
    SpeechDecoder speech;
    H264Decoder video;
    std::vector<uint8_t> heard;
    std::vector<std::vector<uint8_t>> seen;
};

TEST(CodedCall, VoiceAndVideoThroughTheRelay) {
    mediarelay::test::FakeAuthority authority;
    authority.login("10001", 0x7F000001);
    authority.login("10002", 0x7F000001);
    authority.accept("10001", "10002");
    mediarelay::MediaRelay relay(authority, "127.0.0.1", 0);
    ASSERT_TRUE(relay.start());

    DecodingEngine aliceEngine, bobEngine;
    mediawire::MediaSession alice(aliceEngine), bob(bobEngine);
    alice.initMediaNet(relay.port(), "127.0.0.1", 0);
    bob.initMediaNet(relay.port(), "127.0.0.1", 0);
    // Alice asks for kind 24 (voice and video) and Bob for 12 (voice only), so only Alice's
    // session gets a video marker.
    alice.askMedia(24, "10001", "10002");
    bob.askMedia(12, "10002", "10001");
    ASSERT_TRUE(eventually([&] { return alice.videoMarker() > 0 && bob.audioMarker() > 0; }));
    EXPECT_EQ(bob.videoMarker(), -1);  // Bob asked for voice only

    // Alice talks and shows 15 pictures at the call settings; Bob talks back.
    constexpr size_t kBlocks = 20;
    // Sized for `kBlocks` blocks of 480 samples, and stepped through `kPcmBlockBytes` at a time.
    const auto aliceVoice = test::voicedSpeech(kBlocks * 480);
    SpeechEncoder aliceMic, bobMic;
    H264Encoder camera;
    uint8_t coded[kCodedBlockBytes];
    std::vector<uint8_t> frame(kEncodedCopyLimit);
    std::vector<std::vector<uint8_t>> shown;
    for (size_t b = 0; b < kBlocks; ++b) {
        ASSERT_TRUE(aliceMic.encode(aliceVoice.data() + b * kPcmBlockBytes, kPcmBlockBytes, coded));
        // Calling the registered callback stands in for capture. Bob sends the same speech, so
        // both correlation checks compare against one source.
        aliceEngine.callback(0, coded, kCodedBlockBytes, aliceEngine.context);
        ASSERT_TRUE(bobMic.encode(aliceVoice.data() + b * kPcmBlockBytes, kPcmBlockBytes, coded));
        bobEngine.callback(0, coded, kCodedBlockBytes, bobEngine.context);
        // Only the first 15 blocks carry a frame, and each coded frame must fit
        // `kMaxSentFrameBytes`.
        if (b < 15) {
            shown.push_back(test::testPicture(static_cast<int>(b)));
            size_t size = 0;
            ASSERT_TRUE(
                camera.encode(shown.back().data(), kFrameBytes, frame.data(), frame.size(), size));
            ASSERT_LE(size, kMaxSentFrameBytes);
            aliceEngine.callback(1, frame.data(), static_cast<int>(size), aliceEngine.context);
        }
    }
    // The byte counts must match exactly, so any lost or repeated block fails the test.
    ASSERT_TRUE(eventually([&] { return bobEngine.heardBytes() == kBlocks * kPcmBlockBytes; }));
    ASSERT_TRUE(eventually([&] { return bobEngine.seenPictures() == 15; }));
    ASSERT_TRUE(eventually([&] { return aliceEngine.heardBytes() == kBlocks * kPcmBlockBytes; }));

    const auto source = test::samplesOf(aliceVoice);
    // A correlation above 0.8 at the best alignment means the voice survived coding and relaying.
    EXPECT_GT(camcodec::test::bestCorrelation(source, test::samplesOf(bobEngine.heard), 80), 0.8);
    EXPECT_GT(camcodec::test::bestCorrelation(source, test::samplesOf(aliceEngine.heard), 80), 0.8);
    // 5000 bit/s gives a coarse picture, still clearly the one sent.
    const auto& last = bobEngine.seen.back();
    // Requires a PSNR above 15 dB between the last picture sent and the last one decoded.
    EXPECT_GT(test::psnr(shown.back().data(), last.data(), kFrameBytes), 15.0);
}

}  // namespace
