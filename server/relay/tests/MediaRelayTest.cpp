/*
 * Runs the relay on a free loopback port against a FakeAuthority, which supplies logins and
 * accepted calls. Two MediaSession clients with FakeEngines act as the parties, and RawClient
 * sockets send hand-built datagrams from chosen addresses. The cases cover an accepted call that
 * carries audio and video until it is closed, and no forwarding before acceptance or after logout.
 * They also cover a second loopback address that can neither inject, take over nor close a path,
 * and malformed input that draws no reply.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mediarelay/MediaRelay.h>
#include <mediawire/MediaDatagram.h>
#include <mediawire/MediaSession.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>

#include <testsupport/FakeAuthority.h>
#include <testsupport/FakeEngine.h>

using namespace mediawire;
using mediarelay::test::FakeAuthority;
using mediawire::test::eventually;
using mediawire::test::FakeEngine;

namespace {

// Host byte order, the form in which the authority holds session addresses.
constexpr uint32_t kLoopback1 = 0x7F000001;  // 127.0.0.1

// A bare UDP socket bound to a chosen loopback address, standing in for a
// client on another machine.
class RawClient {
public:
    // The zeroed address leaves port 0, so the system picks a free port. The 300 ms receive limit
    // makes receive return empty instead of blocking.
    explicit RawClient(const char* ip) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &a.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        timeval tv{0, 300 * 1000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawClient() { ::close(fd_); }
    void send(const std::vector<unsigned char>& d, uint16_t port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(kLoopback1);
        ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Next datagram within the socket's time limit, or nothing.
    std::vector<unsigned char> receive() {
        unsigned char buf[8192];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n < 0 ? std::vector<unsigned char>{} : std::vector<unsigned char>(buf, buf + n);
    }

private:
    int fd_;
};

std::vector<unsigned char> datagram(uint8_t type, std::string_view sender, std::string_view second,
                                    std::vector<unsigned char> payload) {
    // The buffer is sized exactly to header plus payload, so the length written into the datagram
    // matches what is sent.
    std::vector<unsigned char> out(kHeaderSize + payload.size());
    buildDatagram(out.data(), out.size(), type, sender, second, payload.data(), payload.size());
    return out;
}

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay.start());
        ASSERT_NE(relay.port(), 0);
        authority.login("10001", kLoopback1);
        authority.login("10002", kLoopback1);
        alice.initMediaNet(relay.port(), "127.0.0.1", 0);
        bob.initMediaNet(relay.port(), "127.0.0.1", 0);
    }

    void connect(int kind) {
        // Each session asks the relay, naming itself first and then its peer; the test goes on
        // once neither has datagrams pending.
        alice.askMedia(kind, "10001", "10002");
        bob.askMedia(kind, "10002", "10001");
        ASSERT_TRUE(eventually([&] { return alice.pendingDatagrams().empty(); }));
        ASSERT_TRUE(eventually([&] { return bob.pendingDatagrams().empty(); }));
    }

    FakeAuthority authority;
    mediarelay::MediaRelay relay{authority, "127.0.0.1", 0};
    FakeEngine aliceEngine, bobEngine;
    MediaSession alice{aliceEngine}, bob{bobEngine};
};

TEST_F(RelayTest, TwoSessionsExchangeAudioAndVideoAfterAnAcceptedCall) {
    authority.accept("10001", "10002");
    connect(24);
    EXPECT_GT(alice.videoMarker(), 0);
    EXPECT_GT(bob.audioMarker(), 0);
    // Each accepted request takes the next counter value, for example 1 for one session and 2 for
    // the other, so the two markers differ.
    EXPECT_NE(alice.videoMarker(), bob.videoMarker());

    const std::vector<unsigned char> voice(60, 0x42);
    std::vector<unsigned char> frame(4096);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 7);
    // Channel 0 ends up in the engines' audio lists and 1 in their video lists. Bob also sends
    // audio, so both directions are checked.
    aliceEngine.callback(0, voice.data(), 60, aliceEngine.context);
    aliceEngine.callback(1, frame.data(), 4096, aliceEngine.context);
    bobEngine.callback(0, voice.data(), 60, bobEngine.context);
    ASSERT_TRUE(
        bobEngine.waitUntil([](auto& e) { return e.audio.size() == 1 && e.video.size() == 1; }));
    EXPECT_EQ(bobEngine.audio[0], voice);
    EXPECT_EQ(bobEngine.video[0], frame);  // carried whole in a 4126-byte datagram
    ASSERT_TRUE(aliceEngine.waitUntil([](auto& e) { return e.audio.size() == 1; }));

    // Closing: the close answer returns both markers to -1 and media stops.
    alice.closeMedia();
    ASSERT_TRUE(eventually([&] { return alice.audioMarker() == -1; }));
    EXPECT_TRUE(alice.pendingDatagrams().empty());
    // Alice's own audio is now dropped at the relay, because her recorded endpoint is gone.
    aliceEngine.callback(0, voice.data(), 60, aliceEngine.context);
    bobEngine.callback(0, voice.data(), 60, bobEngine.context);
    // Bob's audio reaches nobody either: Alice's endpoint is gone from the relay.
    EXPECT_FALSE(aliceEngine.waitUntil([](auto& e) { return e.audio.size() > 1; }, 300));
    // Bob still holds only the audio he received before the close.
    EXPECT_EQ(bobEngine.audio.size(), 1u);
}

TEST_F(RelayTest, NothingIsForwardedWithoutAnAcceptedCallOrAfterLogout) {
    connect(12);  // both asked, the relay answered, but no call was accepted
    const std::vector<unsigned char> voice(60, 1);
    aliceEngine.callback(0, voice.data(), 60, aliceEngine.context);
    // Both endpoints are recorded, so only the authority's refusal of the call stops the audio.
    EXPECT_FALSE(bobEngine.waitUntil([](auto& e) { return !e.audio.empty(); }, 300));

    authority.accept("10001", "10002");
    // No new media request is needed, because acceptance is checked on each datagram.
    aliceEngine.callback(0, voice.data(), 60, aliceEngine.context);
    ASSERT_TRUE(bobEngine.waitUntil([](auto& e) { return e.audio.size() == 1; }));

    authority.logout("10002");
    // With Bob logged out the authority has no session address for him, so the check on the target
    // fails.
    aliceEngine.callback(0, voice.data(), 60, aliceEngine.context);
    EXPECT_FALSE(bobEngine.waitUntil([](auto& e) { return e.audio.size() > 1; }, 300));
}

TEST_F(RelayTest, ForeignAddressCanNeitherInjectNorReceive) {
    authority.accept("10001", "10002");
    connect(12);
    RawClient intruder("127.0.0.2");

    // Claiming Alice's identifier from another address: not forwarded.
    intruder.send(datagram(kAudioData, "10001", "10002", std::vector<unsigned char>(60, 9)),
                  relay.port());
    // Asking for media as Bob from another address: refused with marker -1,
    // and Bob's endpoint stays his own.
    intruder.send(datagram(kMediaRequest, "10002", "", {12}), relay.port());
    // The refused request is still answered, with marker -1 and the kind byte 12 echoed.
    const auto answer = intruder.receive();
    const auto v = parseDatagram(answer.data(), answer.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, kMediaAnswer);
    EXPECT_EQ(v->second, "-1");
    ASSERT_EQ(v->payloadSize, 1u);
    EXPECT_EQ(v->payload[0], 12);
    // A close request from there does not end Bob's path either.
    intruder.send(datagram(kCloseRequest, "10002", "", {}), relay.port());
    const auto closeAnswer = intruder.receive();
    // A header-only close answer comes back even though no endpoint was removed.
    ASSERT_EQ(closeAnswer.size(), 30u);
    EXPECT_EQ(closeAnswer[5], kCloseAnswer);

    const std::vector<unsigned char> voice(60, 5);
    aliceEngine.callback(0, voice.data(), 60, aliceEngine.context);
    // Alice's audio still reaches Bob, because none of the intruder's datagrams changed the
    // endpoints.
    ASSERT_TRUE(bobEngine.waitUntil([](auto& e) { return !e.audio.empty(); }));
    EXPECT_EQ(bobEngine.audio.size(), 1u);
    EXPECT_EQ(bobEngine.audio[0], voice);
    EXPECT_TRUE(intruder.receive().empty());  // no media reached the intruder
}

TEST_F(RelayTest, MalformedDatagramsAreIgnored) {
    RawClient client("127.0.0.1");
    auto request = datagram(kMediaRequest, "10001", "", {12});
    request[26] = 30;  // total length one short
    client.send(request, relay.port());
    client.send(datagram(kMediaRequest, "10001", "", {}), relay.port());  // no kind
    client.send(datagram(kMediaRequest, "", "", {12}), relay.port());     // no sender
    client.send(std::vector<unsigned char>(10, 0x5E), relay.port());
    // None of the four sends draws an answer: the first and last are rejected as datagrams, the
    // second has no kind byte and the third has no sender.
    EXPECT_TRUE(client.receive().empty());
    client.send(datagram(kMediaRequest, "10001", "", {24}), relay.port());  // still serving
    const auto answer = client.receive();
    const auto v = parseDatagram(answer.data(), answer.size());
    ASSERT_TRUE(v);
    EXPECT_GT(readMarker(v->second), 0);
    EXPECT_EQ(v->payload[0], 24);
}

}  // namespace
