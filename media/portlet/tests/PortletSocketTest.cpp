/*
 * Loopback tests of PortletSocket as its callers use it: InitUDP takes the port by reference and
 * is expected to write back the port it bound, moving upward when the start port is taken, and
 * SendBuffer sends one datagram. Each received datagram reaches a static callback with the context
 * given at init, on the socket's own receive thread. A Collector per receiving socket copies every
 * datagram under its mutex and wakes waiters, so the test thread can wait for a count and then
 * read the items under the same lock.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <portlet/portlet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// One delivered datagram: a copy of its bytes, whether the receive buffer past them held only
// zeros, and the sender's port in host order.
struct Received {
    std::vector<unsigned char> bytes;
    bool tailZero = false;
    uint16_t fromPort = 0;
};

struct Collector {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Received> items;

    // Copies the datagram out of the buffer it was handed, so the test thread can read it after
    // the callback has returned.
    static void onDatagram(const unsigned char* data, unsigned long length, sockaddr* from,
                           void* ctx) {
        auto* self = static_cast<Collector*>(ctx);
        Received r;
        r.bytes.assign(data, data + length);
        // The receive buffer is 40980 bytes; everything past the datagram must be zero.
        r.tailZero = std::all_of(data + length, data + PortletSocket::kRecvBufferSize,
                                 [](unsigned char c) { return c == 0; });
        // The sender is read as sockaddr_in, as every datagram in these tests comes over IPv4
        // loopback.
        r.fromPort = ntohs(reinterpret_cast<sockaddr_in*>(from)->sin_port);
        std::lock_guard lock(self->m);
        self->items.push_back(std::move(r));
        self->cv.notify_all();
    }

    // True once count datagrams have arrived; false after five seconds, so a lost datagram fails
    // the test instead of hanging it.
    bool waitFor(size_t count) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return items.size() >= count; });
    }
};

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

TEST(PortletSocket, SecondSocketOnSameStartPortTakesAHigherPort) {
    const int start = 41230;
    // Both start at 41230: the second InitUDP finds that port taken and must report the higher
    // port it got through its reference argument.
    int first = start, second = start;
    Collector ca, cb;
    PortletSocket a, b;
    ASSERT_TRUE(a.InitUDP(first, &Collector::onDatagram, &ca));
    ASSERT_TRUE(b.InitUDP(second, &Collector::onDatagram, &cb));
    EXPECT_GE(first, start);
    EXPECT_GT(second, first);
    // Each variable names the port its own socket is bound to.
    const sockaddr_in toA = loopback(first), toB = loopback(second);
    const unsigned char one = 1, two = 2;
    ASSERT_TRUE(b.SendBuffer(&one, 1, reinterpret_cast<const sockaddr*>(&toA)));
    ASSERT_TRUE(a.SendBuffer(&two, 1, reinterpret_cast<const sockaddr*>(&toB)));
    ASSERT_TRUE(ca.waitFor(1));
    ASSERT_TRUE(cb.waitFor(1));
    // Both collectors are locked together, since the receive threads could still append.
    std::scoped_lock lock(ca.m, cb.m);
    EXPECT_EQ(ca.items[0].bytes, std::vector<unsigned char>{1});
    EXPECT_EQ(ca.items[0].fromPort, second);
    EXPECT_EQ(cb.items[0].bytes, std::vector<unsigned char>{2});
    EXPECT_EQ(cb.items[0].fromPort, first);
}

TEST(PortletSocket, DeliversDatagramsWholeWithZeroTailAndDropsOversized) {
    Collector c;
    PortletSocket receiver, sender;
    int rport = 0, sport = 0;
    ASSERT_TRUE(receiver.InitUDP(rport, &Collector::onDatagram, &c));
    ASSERT_TRUE(sender.InitUDP(sport, nullptr, nullptr));
    const sockaddr_in to = loopback(rport);

    // Each size in turn so that the receive buffer is dirtied by a large one
    // before a small one checks the zero tail.
    const std::vector<unsigned long> sizes = {PortletSocket::kRecvBufferSize, 0, 7,
                                              PortletSocket::kRecvBufferSize + 1, 3};
    for (unsigned long size : sizes) {
        std::vector<unsigned char> payload(size, 0xAB);
        ASSERT_TRUE(
            sender.SendBuffer(payload.data(), size, reinterpret_cast<const sockaddr*>(&to)));
    }
    ASSERT_TRUE(c.waitFor(4));
    std::lock_guard lock(c.m);
    ASSERT_EQ(c.items.size(), 4u);  // the 40981-byte datagram is not delivered
    // The test expects arrival in send order; the dropped size leaves no entry between 7 and 3.
    const std::vector<unsigned long> expected = {PortletSocket::kRecvBufferSize, 0, 7, 3};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.items[i].bytes.size(), expected[i]);
        EXPECT_TRUE(std::all_of(c.items[i].bytes.begin(), c.items[i].bytes.end(),
                                [](unsigned char b) { return b == 0xAB; }));
        EXPECT_TRUE(c.items[i].tailZero);
        // Every datagram must name the sender's own bound port, which InitUDP wrote into sport.
        EXPECT_EQ(c.items[i].fromPort, sport);
    }
}

TEST(PortletSocket, SendsFromManyThreadsAndStopsCleanlyWhileIdle) {
    Collector c;
    auto receiver = std::make_unique<PortletSocket>();
    int rport = 0;
    ASSERT_TRUE(receiver->InitUDP(rport, &Collector::onDatagram, &c));
    PortletSocket sender;
    int sport = 0;
    ASSERT_TRUE(sender.InitUDP(sport, nullptr, nullptr));
    const sockaddr_in to = loopback(rport);
    std::vector<std::thread> threads;
    // Four threads share one sender with no lock of their own, ten two-byte datagrams each, so the
    // receiver must see 4 × 10 = 40.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                unsigned char b[2] = {static_cast<unsigned char>(t), static_cast<unsigned char>(i)};
                sender.SendBuffer(b, 2, reinterpret_cast<const sockaddr*>(&to));
            }
        });
    }
    for (auto& t : threads) t.join();
    // Waiting for all 40 first means the receiver is idle and blocked in its receive when it is
    // destroyed.
    ASSERT_TRUE(c.waitFor(40));
    // Destruction must end the pending receive and join the thread.
    receiver.reset();
    SUCCEED();
}

TEST(PortletSocket, SendWithoutInitFails) {
    PortletSocket s;
    // Port 9 only fills the address; nothing is expected to go out from a socket that never had
    // InitUDP.
    const sockaddr_in to = loopback(9);
    unsigned char b = 0;
    EXPECT_FALSE(s.SendBuffer(&b, 1, reinterpret_cast<const sockaddr*>(&to)));
}

}  // namespace
