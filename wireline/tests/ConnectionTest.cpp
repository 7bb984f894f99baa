/*
 * Exercises the plain-socket API (GetOneNet, SendToNet, CloseNet) against a ScriptedServer on
 * loopback. Sink collects what the receive thread passes to the callback, under its mutex, and
 * wakes anyone waiting. Tests then block in waitUntil with a five-second bound instead of
 * sleeping. The cases are failed connects, chunked delivery of a large send, send argument checks,
 * a single report of a peer close, and closing from inside the callback.
 */
#include <gtest/gtest.h>
#include <testsupport/ScriptedServer.h>
#include <wireline/wireline.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Records what the receive thread reports.
struct Sink {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<unsigned char> bytes;
    std::vector<int> chunkSizes;
    int closedReports = 0;
    bool closeFromCallback = false;

    // Data reports append their bytes and record the chunk length. Every other code counts as a
    // close report.
    static void callback(NetHandle handle, void* user, int code, const unsigned char* data,
                         int length) {
        auto* self = static_cast<Sink*>(user);
        std::unique_lock lock(self->mutex);
        if (code == kNetData) {
            self->bytes.insert(self->bytes.end(), data, data + length);
            self->chunkSizes.push_back(length);
            self->cv.notify_all();
            return;
        }
        ++self->closedReports;
        self->cv.notify_all();
        // The lock is released before CloseNet, so no member of self is touched after the test may
        // have seen the report and destroyed the Sink. CloseNet here runs on the thread that
        // delivers the callback, and the test named after this must not hang on it.
        if (self->closeFromCallback) {
            // The test may end as soon as it sees the report: self is not
            // touched again.
            lock.unlock();
            CloseNet(handle);
        }
    }

    // The predicate is checked under the mutex. The call returns false after five seconds if it
    // never holds, so an ASSERT fails instead of the test hanging.
    template <class Pred>
    bool waitUntil(Pred pred) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(5), pred);
    }
};

// The inner scope matters: the probe is destroyed before the port is returned, which is what
// leaves no listener on it.
int closedPort() {
    // A port that was free a moment ago and has no listener now.
    int port = 0;
    {
        testsupport::ScriptedServer probe;
        port = probe.port();
    }
    return port;
}

}  // namespace

// The three cases are a port with no listener, an unparseable address and port 0. Each must yield
// a null handle and never invoke the callback.
TEST(Wireline, UnreachablePeerGivesNoHandleAndNoCallback) {
    Sink sink;
    EXPECT_EQ(GetOneNet("127.0.0.1", closedPort(), &sink, &Sink::callback), nullptr);
    EXPECT_EQ(GetOneNet("not an address", 5242, &sink, &Sink::callback), nullptr);
    EXPECT_EQ(GetOneNet("127.0.0.1", 0, &sink, &Sink::callback), nullptr);
    EXPECT_EQ(sink.closedReports, 0);
    EXPECT_TRUE(sink.bytes.empty());
}

TEST(Wireline, LargeSendArrivesInOrderInBoundedChunks) {
    testsupport::ScriptedServer server;
    Sink sink;
    NetHandle h = GetOneNet("127.0.0.1", server.port(), &sink, &Sink::callback);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(server.waitForClient(5000));

    // Each byte is i*7 truncated to 8 bits, for example i=37 gives 259, stored as 3. A reordered
    // or duplicated chunk would therefore change the content compared below.
    std::vector<unsigned char> big(10000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7);
    ASSERT_TRUE(server.sendRaw(big));
    ASSERT_TRUE(sink.waitUntil([&] { return sink.bytes.size() >= big.size(); }));
    EXPECT_EQ(sink.bytes, big);
    // 10000 bytes must arrive as at least four callbacks, none longer than kMaxChunk.
    EXPECT_GE(sink.chunkSizes.size(), 4u);
    for (int n : sink.chunkSizes) EXPECT_LE(n, kMaxChunk);

    CloseNet(h);
    EXPECT_EQ(sink.closedReports, 0);  // closing ourselves is not reported
}

TEST(Wireline, SendDeliversWholeBuffersAndRefusesEmptyOnes) {
    testsupport::ScriptedServer server;
    Sink sink;
    NetHandle h = GetOneNet("127.0.0.1", server.port(), &sink, &Sink::callback);
    ASSERT_NE(h, nullptr);
    // One 70000-byte call must reach the server in full. The server only counts the bytes and does
    // not parse them.
    const std::vector<unsigned char> junk(70000, 0x41);  // not a packet: only counted
    EXPECT_TRUE(SendToNet(h, junk.data(), static_cast<int>(junk.size())));
    // A zero length or a null handle makes SendToNet return false.
    EXPECT_FALSE(SendToNet(h, junk.data(), 0));
    EXPECT_FALSE(SendToNet(nullptr, junk.data(), 1));
    ASSERT_TRUE(server.waitForBytes(junk.size(), 5000));
    EXPECT_EQ(server.bytesReceived(), junk.size());
    CloseNet(h);
}

// The server drops the client. The callback must then report the close once, and a later CloseNet
// adds no second report.
TEST(Wireline, PeerCloseIsReportedExactlyOnce) {
    testsupport::ScriptedServer server;
    Sink sink;
    NetHandle h = GetOneNet("127.0.0.1", server.port(), &sink, &Sink::callback);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(server.waitForClient(5000));
    server.closeClient();
    ASSERT_TRUE(sink.waitUntil([&] { return sink.closedReports > 0; }));
    CloseNet(h);  // only frees the record; the receive thread has ended
    EXPECT_EQ(sink.closedReports, 1);
}

// The callback itself calls CloseNet, so the test never calls it. waitForClientGone confirms that
// the socket really reached the server as closed.
TEST(Wireline, CloseFromInsideTheCallbackDoesNotHang) {
    testsupport::ScriptedServer server;
    Sink sink;
    sink.closeFromCallback = true;
    ASSERT_NE(GetOneNet("127.0.0.1", server.port(), &sink, &Sink::callback), nullptr);
    ASSERT_TRUE(server.waitForClient(5000));
    server.closeClient();
    ASSERT_TRUE(sink.waitUntil([&] { return sink.closedReports > 0; }));
    EXPECT_TRUE(server.waitForClientGone(5000));
}
