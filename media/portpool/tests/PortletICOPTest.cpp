/*
 * Loopback tests of PortletICOP: exclusive binding, whole-datagram delivery including empty and
 * full-size ones, replies to the address handed to the callback, and the port being free again
 * after Stop. The Collector copies bytes and sender address inside the callback because the
 * receive buffer is reused after it returns, and lets the test wait up to five seconds for a
 * count.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <portpool/portpool.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

struct Collector {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<unsigned char>> items;
    std::vector<sockaddr_in> senders;

    static void onDatagram(const unsigned char* data, unsigned long length, sockaddr* from,
                           void* ctx) {
        auto* self = static_cast<Collector*>(ctx);
        std::lock_guard lock(self->m);
        self->items.emplace_back(data, data + length);
        // The sender address is kept so that a reply can go back to it.
        self->senders.push_back(*reinterpret_cast<sockaddr_in*>(from));
        self->cv.notify_all();
    }
    bool waitFor(size_t n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return items.size() >= n; });
    }
};

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

TEST(PortletICOP, SecondObjectCannotBindTheSamePort) {
    PortletICOP a, b;
    ASSERT_TRUE(a.TBInitUDP(0, nullptr, nullptr, "127.0.0.1"));
    ASSERT_NE(a.boundPort(), 0);
    // Fails at bind, since a holds the port.
    EXPECT_FALSE(b.TBInitUDP(a.boundPort(), nullptr, nullptr, "127.0.0.1"));
    // Fails before any socket is made, as the text is no dotted IPv4 address.
    EXPECT_FALSE(b.TBInitUDP(0, nullptr, nullptr, "not an address"));
}

TEST(PortletICOP, DeliversZeroLengthAndFullDatagramsAndAnswersTheSender) {
    Collector atRelay, atClient;
    PortletICOP relay, client;
    ASSERT_TRUE(relay.TBInitUDP(0, &Collector::onDatagram, &atRelay, "127.0.0.1"));
    ASSERT_TRUE(client.InitUDP(0, &Collector::onDatagram, &atClient));
    const sockaddr_in to = loopback(relay.boundPort());
    const auto& dest = reinterpret_cast<const sockaddr&>(to);

    std::vector<unsigned char> full(PortletICOP::kRecvBufferSize, 0x5A);
    std::vector<unsigned char> oversized(PortletICOP::kRecvBufferSize + 1, 0x5A);
    // A null pointer with length zero is allowed and sends an empty datagram.
    ASSERT_TRUE(client.SendToCilent(nullptr, 0, dest));
    // The send itself succeeds; the relay drops this 40981-byte datagram as it does not fit the
    // 40980-byte receive buffer, so only two arrive.
    ASSERT_TRUE(client.SendToCilent(oversized.data(), static_cast<int>(oversized.size()), dest));
    ASSERT_TRUE(client.SendToCilent(full.data(), static_cast<int>(full.size()), dest));
    ASSERT_TRUE(atRelay.waitFor(2));
    {
        std::lock_guard lock(atRelay.m);
        ASSERT_EQ(atRelay.items.size(), 2u);
        EXPECT_TRUE(atRelay.items[0].empty());
        EXPECT_EQ(atRelay.items[1], full);
    }
    // The sender address handed to the callback is usable for the answer.
    const unsigned char answer[3] = {1, 2, 3};
    ASSERT_TRUE(
        relay.TBSendToCilent(answer, 3, reinterpret_cast<const sockaddr&>(atRelay.senders[0])));
    ASSERT_TRUE(atClient.waitFor(1));
    EXPECT_EQ(atClient.items[0], std::vector<unsigned char>(answer, answer + 3));
}

TEST(PortletICOP, StopEndsTheBlockingReceiveAndFreesThePort) {
    PortletICOP a;
    ASSERT_TRUE(a.TBInitUDP(0, nullptr, nullptr, "127.0.0.1"));
    const uint16_t port = a.boundPort();
    a.Stop();
    PortletICOP b;
    // Binding the same port again works only because Stop closed a's socket.
    EXPECT_TRUE(b.TBInitUDP(port, nullptr, nullptr, "127.0.0.1"));
    const sockaddr_in to = loopback(port);
    // a has no socket after Stop, so the send fails.
    EXPECT_FALSE(a.TBSendToCilent(nullptr, 0, reinterpret_cast<const sockaddr&>(to)));
}

TEST(PortletICOP, BeginAllWorkHasNoEffectOnTheSocket) {
    Collector c;
    PortletICOP relay;
    ASSERT_TRUE(relay.TBInitUDP(0, &Collector::onDatagram, &c, "127.0.0.1"));
    relay.BeginAllWork(3);
    const sockaddr_in to = loopback(relay.boundPort());
    const unsigned char b = 9;
    // The relay sends to its own port, so one datagram arriving shows its receive thread still
    // runs.
    ASSERT_TRUE(relay.TBSendToCilent(&b, 1, reinterpret_cast<const sockaddr&>(to)));
    ASSERT_TRUE(c.waitFor(1));
}

}  // namespace
