/*
 * Drives MediaSession two ways: SessionHandler calls handleDatagram directly with no socket and a
 * relay endpoint set by hand, while SessionRetransmit and SessionWire open a real session against
 * a UDP socket the test binds on loopback and reads as the relay. Checks cover which datagrams
 * reach the engine, how answers set markers and clear pending requests, resending, and the exact
 * bytes sent.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mediawire/MediaDatagram.h>
#include <mediawire/MediaSession.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <testsupport/FakeEngine.h>

using namespace mediawire;
using mediawire::test::FakeEngine;

namespace {

sockaddr_in endpoint(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// The sender field is left empty; the handler reads only the type, second field and payload.
std::vector<unsigned char> datagram(uint8_t type, std::string_view second,
                                    std::vector<unsigned char> payload) {
    std::vector<unsigned char> out(kHeaderSize + payload.size());
    buildDatagram(out.data(), out.size(), type, {}, second, payload.data(), payload.size());
    return out;
}

// Byte 5 of each pending datagram is its type.
std::vector<uint8_t> pendingTypes(const MediaSession& s) {
    std::vector<uint8_t> types;
    for (const auto& d : s.pendingDatagrams()) types.push_back(d[5]);
    return types;
}

// The handler is driven directly: no socket, the relay endpoint set by hand.
class SessionHandler : public ::testing::Test {
protected:
    // Without initMediaNet there is no socket, so askMedia and closeMedia only record their
    // requests.
    SessionHandler() { session.setRelayEndpoint(relay); }
    void deliver(const std::vector<unsigned char>& d, const sockaddr_in& from) {
        session.handleDatagram(d.data(), d.size(), reinterpret_cast<const sockaddr*>(&from));
    }
    void deliver(const std::vector<unsigned char>& d) { deliver(d, relay); }

    FakeEngine engine;
    MediaSession session{engine};
    sockaddr_in relay = endpoint("127.0.0.1", 8000);
};

TEST_F(SessionHandler, PlaysOnlyWellFormedDataFromTheRelay) {
    auto audio = datagram(kAudioData, "x", std::vector<unsigned char>(60, 7));
    auto shortField = audio;
    // Byte 26 is the low length byte; 89 against the 90 bytes received makes parseDatagram refuse
    // it.
    shortField[26] = 89;  // total length one less than received
    deliver(shortField);
    // Right address with another port, then right port with another address: both fail the
    // endpoint check.
    deliver(audio, endpoint("127.0.0.1", 8001));
    deliver(audio, endpoint("127.0.0.2", 8000));
    // Video is played with no call answered: playback needs no marker.
    deliver(datagram(kVideoData, "", std::vector<unsigned char>(4096, 3)));
    deliver(audio);
    ASSERT_EQ(engine.audio.size(), 1u);
    EXPECT_EQ(engine.audio[0], std::vector<unsigned char>(60, 7));
    ASSERT_EQ(engine.video.size(), 1u);
    EXPECT_EQ(engine.video[0].size(), 4096u);
}

TEST_F(SessionHandler, MediaAnswersSetMarkersAndRemoveRequestsOldestFirst) {
    session.askMedia(12, "10001", "10002");
    session.askMedia(24, "10001", "10002");
    ASSERT_EQ(pendingTypes(session), (std::vector<uint8_t>{kMediaRequest, kMediaRequest}));

    // No kind byte, so the answer is ignored and both requests stay.
    deliver(datagram(kMediaAnswer, "5", {}));  // empty payload: nothing changes
    EXPECT_EQ(session.pendingDatagrams().size(), 2u);
    EXPECT_EQ(session.audioMarker(), -1);

    deliver(datagram(kMediaAnswer, "5", {12}));  // voice only
    ASSERT_EQ(session.pendingDatagrams().size(), 1u);
    // Offset 30 is the kind byte; the one left is the kind-24 request, so the oldest media request
    // was removed.
    EXPECT_EQ(session.pendingDatagrams()[0][30], 24);  // the older request (12) went first
    EXPECT_EQ(session.audioMarker(), 5);
    EXPECT_EQ(session.videoMarker(), -1);

    deliver(datagram(kMediaAnswer, "6", {24}));  // voice and video
    EXPECT_TRUE(session.pendingDatagrams().empty());
    EXPECT_EQ(session.audioMarker(), 6);
    EXPECT_EQ(session.videoMarker(), 6);
    const auto calls = engine.callsSnapshot();
    EXPECT_EQ(calls, (std::vector<std::string>{"startSound", "startAV", "showVideo"}));
}

TEST_F(SessionHandler, MinusOneMarkerRemovesTheRequestButSendsNothing) {
    session.askMedia(12, "10001", "10002");
    // "-1" reads as -1: the request is done but no capture will be sent.
    deliver(datagram(kMediaAnswer, "-1", {12}));
    EXPECT_TRUE(session.pendingDatagrams().empty());
    EXPECT_EQ(session.audioMarker(), -1);
    EXPECT_EQ(session.videoMarker(), -1);
}

TEST_F(SessionHandler, CloseBeforeAnswerKeepsBothPendingUntilAnswered) {
    session.askMedia(24, "10001", "10002");
    session.closeMedia();
    EXPECT_EQ(pendingTypes(session), (std::vector<uint8_t>{kMediaRequest, kCloseRequest}));
    // No payload, so 30 bytes, and the sender comes from the askMedia call.
    const auto close = session.pendingDatagrams()[1];
    EXPECT_EQ(close.size(), 30u);
    EXPECT_EQ(parseDatagram(close.data(), close.size())->sender, "10001");

    deliver(datagram(kMediaAnswer, "9", {24}));
    // The late answer still sets the marker; only showVideo is skipped while a close request is
    // pending.
    EXPECT_EQ(session.videoMarker(), 9);
    // Hung up already: the late answer does not bring the video window back.
    EXPECT_EQ(engine.callsSnapshot(), (std::vector<std::string>{"startAV", "stopAV"}));
    deliver(datagram(kCloseAnswer, "", {}));
    EXPECT_TRUE(session.pendingDatagrams().empty());
    EXPECT_EQ(session.audioMarker(), -1);
    EXPECT_EQ(session.videoMarker(), -1);
}

TEST_F(SessionHandler, OverlongIdentifiersAreRefused) {
    // Ten and thirteen characters exceed the nine allowed, so neither the engine nor the pending
    // list is touched.
    session.askMedia(12, "1234567890", "10002");
    session.askMedia(12, "10001", "1234567890123");
    EXPECT_TRUE(session.pendingDatagrams().empty());
    EXPECT_TRUE(engine.callsSnapshot().empty());
}

// A relay that never answers: every pending control datagram is resent.
TEST(SessionRetransmit, ResendsEveryPendingControlDatagram) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    // Port 0 lets the kernel pick a free port, read back by getsockname.
    sockaddr_in relay = endpoint("127.0.0.1", 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&relay), sizeof relay), 0);
    socklen_t len = sizeof relay;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&relay), &len);
    // A 5-second receive timeout turns a stalled retransmitter into a failure rather than a hang.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    FakeEngine engine;
    {
        // A 40 ms interval brings resends quickly; the inner block stops the session before the
        // test socket closes.
        MediaSession session(engine, 40);
        // Start port 0 gives the session a kernel-chosen port, so localPort must be non-zero.
        ASSERT_TRUE(session.initMediaNet(ntohs(relay.sin_port), "127.0.0.1", 0));
        EXPECT_NE(session.localPort(), 0);
        EXPECT_EQ(engine.context, &session);
        session.askMedia(12, "10001", "10002");
        session.closeMedia();
        int requests = 0, closes = 0;
        unsigned char buf[128];
        // Three of each type (first send plus two resends) show the close request is resent too,
        // not starved behind the unanswered media request.
        while (requests < 3 || closes < 3) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            ASSERT_GT(n, 0) << "retransmission stopped";
            const auto v = parseDatagram(buf, static_cast<size_t>(n));
            ASSERT_TRUE(v);
            requests += v->type == kMediaRequest;
            closes += v->type == kCloseRequest;
        }
    }
    ::close(fd);
}

}  // namespace

// What the session puts on the wire, byte for byte: the request, the data
// datagrams once answered (nothing before), and the close request.
TEST(SessionWire, SendsTheDatagramLayoutsToTheRelay) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in relay = endpoint("127.0.0.1", 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&relay), sizeof relay), 0);
    socklen_t len = sizeof relay;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&relay), &len);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const auto receive = [fd] {
        std::vector<unsigned char> buf(20000);
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buf;
    };
    const std::vector<unsigned char> head = {0x5E, 0x28, 0x2A, 0x25, 0x24};
    const auto header = [&](uint8_t type, std::string_view a, std::string_view b, uint32_t total) {
        std::vector<unsigned char> h = head;
        h.push_back(type);
        for (std::string_view id : {a, b}) {
            std::vector<unsigned char> field(kIdFieldSize, 0);
            std::copy(id.begin(), id.end(), field.begin());
            h.insert(h.end(), field.begin(), field.end());
        }
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<unsigned char>(total >> (8 * i)));
        return h;
    };

    FakeEngine engine;
    MediaSession session(engine);
    ASSERT_TRUE(session.initMediaNet(ntohs(relay.sin_port), "127.0.0.1", 0));
    const std::vector<unsigned char> voice(60, 0x42);
    // No media answer yet, so the audio marker is -1 and this capture is dropped; the first
    // datagram received is the request.
    engine.callback(0, voice.data(), 60, engine.context);  // not answered yet: not sent

    session.askMedia(24, "10001", "10002");
    // Total 31 is the 30-byte header plus the one kind byte.
    auto request = header(kMediaRequest, "10001", "", 31);
    request.push_back(24);
    ASSERT_EQ(receive(), request);

    const auto answer = datagram(kMediaAnswer, "7", {24});
    // The relay's own address is given as sender, so it passes the endpoint check.
    session.handleDatagram(answer.data(), answer.size(), reinterpret_cast<const sockaddr*>(&relay));
    ASSERT_EQ(session.videoMarker(), 7);

    std::vector<unsigned char> frame(4096);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i);
    // One byte more than the video buffer holds after the header, so nothing is sent for it.
    const std::vector<unsigned char> oversized(MediaSession::kVideoBufferSize - kHeaderSize + 1, 1);
    engine.callback(0, voice.data(), 60, engine.context);
    engine.callback(1, oversized.data(), static_cast<int>(oversized.size()), engine.context);
    engine.callback(1, frame.data(), 4096, engine.context);
    // Kind 2 is neither audio nor video and is dropped.
    engine.callback(2, voice.data(), 60, engine.context);  // no such medium
    session.closeMedia();

    auto audio = header(kAudioData, "10001", "10002", 90);
    audio.insert(audio.end(), voice.begin(), voice.end());
    // 4126 = 30 + 4096.
    auto video = header(kVideoData, "10001", "10002", 4126);
    video.insert(video.end(), frame.begin(), frame.end());
    EXPECT_EQ(receive(), audio);
    EXPECT_EQ(receive(), video);
    // The close request carries only the sender and no payload.
    EXPECT_EQ(receive(), header(kCloseRequest, "10001", "", 30));
    ::close(fd);
}
