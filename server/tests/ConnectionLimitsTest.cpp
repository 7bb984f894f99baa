// Limits on what connections may hold: time to log in, connections per
// address and in all, and the memory of queues for clients that stop reading.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "WireClient.h"
#include "zeviserver/EmbeddedServer.h"

using namespace zeviserver;
using zeviserver::test::WireClient;

namespace {

constexpr uint32_t kLoopback(int last) {
    return 0x7f000000u | static_cast<uint32_t>(last);
}

class ConnectionLimitsTest : public ::testing::Test {
protected:
    static ServerOptions options() {
        ServerOptions o;
        o.port = 0;
        o.fastPasswordHashing = true;
        return o;
    }
    void startServer(const ServerOptions& o) {
        server = std::make_unique<EmbeddedServer>(o);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        for (const char* n : {"10001", "10002", "10003"})
            ASSERT_TRUE(server->createAccount(n, "pw", n));
    }
    std::unique_ptr<WireClient> opened(uint32_t from = 0, int receiveBuffer = 0) {
        auto c = std::make_unique<WireClient>(server->port(), from, receiveBuffer);
        EXPECT_TRUE(c->connected());
        EXPECT_TRUE(c->open());
        return c;
    }
    std::unique_ptr<EmbeddedServer> server;
};

// The client opens the object when it starts and then shows its login dialog,
// sending nothing until the user logs in: a connection in that state is
// closed only after the (generous) login wait; its first call decides.
TEST_F(ConnectionLimitsTest, AConnectionThatNeverLogsInIsClosedAfterTheLoginWait) {
    auto o = options();
    o.sessionTimeoutSeconds = 60;
    o.loginWaitSeconds = 1;
    startServer(o);
    auto forgotten = opened();
    auto user = opened();
    ASSERT_TRUE(user->login("10001", "pw"));
    EXPECT_TRUE(forgotten->closedByServer(5000));
    EXPECT_FALSE(user->closedByServer(200));
    EXPECT_TRUE(server->isOnline("10001"));
}

TEST_F(ConnectionLimitsTest, ConnectionsPerAddressAreLimited) {
    auto o = options();
    o.connectionsPerAddress = 3;
    startServer(o);
    std::vector<std::unique_ptr<WireClient>> held;
    for (int k = 0; k < 3; ++k) held.push_back(opened());
    WireClient refused(server->port());
    EXPECT_TRUE(refused.closedByServer(3000));
    auto elsewhere = opened(kLoopback(2));
    EXPECT_TRUE(elsewhere->login("10001", "pw"));
    held.pop_back();  // a slot of the first address frees with its connection
    std::unique_ptr<WireClient> again;
    for (int k = 0; k < 100 && !(again && !again->closedByServer(50)); ++k)
        again = std::make_unique<WireClient>(server->port());
    ASSERT_TRUE(again->open());
    EXPECT_TRUE(again->login("10002", "pw"));
}

// At the connection limit the connection that has waited longest for its
// login makes room, so idle connections cannot keep a real user out; logged-in
// sessions are never pushed out.
TEST_F(ConnectionLimitsTest, AtTheLimitTheLongestWaitingConnectionMakesRoom) {
    auto o = options();
    o.maxConnections = 5;
    startServer(o);
    std::vector<std::unique_ptr<WireClient>> sessions;
    for (const char* n : {"10001", "10002"}) {
        sessions.push_back(opened());
        ASSERT_TRUE(sessions.back()->login(n, "pw"));
    }
    std::vector<std::unique_ptr<WireClient>> idle;
    for (int k = 3; k < 6; ++k) idle.push_back(opened(kLoopback(k)));
    auto user = opened(kLoopback(2));  // the sixth
    EXPECT_TRUE(user->login("10003", "pw"));
    EXPECT_TRUE(idle[0]->closedByServer(3000));
    EXPECT_FALSE(idle[1]->closedByServer(100));
    EXPECT_TRUE(server->isOnline("10001"));
    EXPECT_TRUE(server->isOnline("10002"));
    // with only sessions and newer waiting connections left, the oldest of
    // those goes; once only sessions remain, a newcomer is refused
    idle.push_back(opened(kLoopback(7)));
    EXPECT_TRUE(idle[1]->closedByServer(3000));
    idle.push_back(opened(kLoopback(8)));
    EXPECT_TRUE(idle[2]->closedByServer(3000));
}

// Clients that stop reading hold queued bytes; over the budget the largest
// queue goes first and the others stay. (The system takes up to a few MB per
// connection before anything is held, so the counts leave room for that.)
TEST_F(ConnectionLimitsTest, StalledQueuesShareOneBudgetAndTheLargestIsDropped) {
    auto o = options();
    o.sendQueueBudgetBytes = 1 << 20;
    startServer(o);
    auto small = opened(0, 4096);
    ASSERT_TRUE(small->login("10003", "pw"));
    auto large = opened(0, 4096);
    ASSERT_TRUE(large->login("10002", "pw"));
    auto sender = opened();
    ASSERT_TRUE(sender->login("10001", "pw"));
    const std::string body(10000, 'z');
    for (int k = 0; k < 60; ++k)
        ASSERT_EQ(sender->call("KUMsg", {Value::s("10003"), Value::i(0), Value::b(body)}), 1);
    int sent = 0;
    for (; sent < 2000 && server->isOnline("10002"); ++sent)
        sender->call("KUMsg", {Value::s("10002"), Value::i(0), Value::b(body)});
    EXPECT_TRUE(large->closedByServer(5000));
    // well before its own limit of 8 MiB queued would have dropped it
    EXPECT_LT(sent, 900);
    EXPECT_TRUE(server->isOnline("10003"));
}

}  // namespace
