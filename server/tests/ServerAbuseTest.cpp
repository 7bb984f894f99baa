// The server under a client that misbehaves on purpose or by accident: dies
// while messages are on their way, floods logins, holds connections it never
// uses, stops reading, is blocked.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "WireClient.h"
#include "zeviserver/EmbeddedServer.h"

using namespace zeviserver;
using zeviserver::test::WireClient;

namespace {

constexpr uint32_t kLoopback2 = 0x7f000002;  // 127.0.0.2

ServerOptions testOptions() {
    ServerOptions o;
    o.port = 0;
    o.fastPasswordHashing = true;
    return o;
}

template <typename Pred>
bool eventually(Pred pred, int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class ServerAbuseTest : public ::testing::Test {
protected:
    void startServer(ServerOptions o = testOptions()) {
        server = std::make_unique<EmbeddedServer>(o);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        for (const char* n : {"10001", "10002", "10003"})
            ASSERT_TRUE(server->createAccount(n, "pw", n));
    }
    std::unique_ptr<WireClient> client(const std::string& number = {}, uint32_t from = 0) {
        auto c = std::make_unique<WireClient>(server->port(), from);
        EXPECT_TRUE(c->connected());
        EXPECT_TRUE(c->open());
        if (!number.empty()) {
            EXPECT_TRUE(c->login(number, "pw"));
        }
        return c;
    }
    // Bodies of the messages that arrive within a short while.
    static std::vector<std::string> messages(WireClient& c, size_t expected) {
        std::vector<std::string> out;
        while (out.size() < expected) {
            auto m = c.event("OnKUMsg", 3000);
            if (!m) break;
            out.push_back(m->args.at(6).text);
        }
        for (const auto& e : c.events(100))
            if (e.name == "OnKUMsg") out.push_back(e.args.at(6).text);
        return out;
    }
    static Args msg(const std::string& to, const std::string& body) {
        return {Value::s(to), Value::i(0), Value::b(body)};
    }
    std::unique_ptr<EmbeddedServer> server;
};

TEST_F(ServerAbuseTest, OfflineMessagesSurviveALoginThatNeverReadsThem) {
    startServer();
    auto a = client("10001");
    std::vector<std::string> sent;
    for (int k = 0; k < 50; ++k) {
        sent.push_back("m" + std::to_string(k));
        ASSERT_EQ(a->call("KUMsg", msg("10002", sent.back())), 1);
    }
    {
        WireClient sink(server->port(), 0, 4096);
        ASSERT_TRUE(sink.open());
        sink.send("LoginKU", {Value::s("10002"), Value::s("pw"), Value::s("PC"), Value::b("\2")});
        ASSERT_TRUE(eventually([&] { return server->isOnline("10002"); }));
        sink.reset();
    }
    ASSERT_TRUE(eventually([&] { return !server->isOnline("10002"); }));
    auto b = client("10002");
    EXPECT_EQ(messages(*b, 50), sent);
}

TEST_F(ServerAbuseTest, MessagesWaitForAClientThatSubscribesAfterItsLogin) {
    startServer();
    auto a = client("10001");
    for (const char* body : {"1", "2", "3"}) ASSERT_EQ(a->call("KUMsg", msg("10002", body)), 1);
    {
        WireClient late(server->port());
        ASSERT_TRUE(late.open(false));
        ASSERT_TRUE(late.login("10002", "pw"));
        late.subscribe("OnKUMsg");
        EXPECT_EQ(late.call("H", {Value::i(0)}), 1);
        EXPECT_EQ(messages(late, 0), std::vector<std::string>{});
    }
    ASSERT_TRUE(eventually([&] { return !server->isOnline("10002"); }));
    auto b = client("10002");
    EXPECT_EQ(messages(*b, 3), (std::vector<std::string>{"1", "2", "3"}));
    // read and confirmed by the next call: gone for good
    EXPECT_EQ(b->call("H", {Value::i(0)}), 1);
    b.reset();
    ASSERT_TRUE(eventually([&] { return !server->isOnline("10002"); }));
    auto again = client("10002");
    EXPECT_TRUE(messages(*again, 0).empty());
}

TEST_F(ServerAbuseTest, AStrangerCannotPushOutAFriendsOfflineMessages) {
    auto o = testOptions();
    o.offlineMessageLimit = 4;
    o.offlinePerSenderLimit = 2;
    startServer(o);
    auto friendly = client("10001");
    auto stranger = client("10003");
    ASSERT_EQ(friendly->call("KUMsg", msg("10002", "from a friend")), 1);
    for (int k = 0; k < 10; ++k)
        ASSERT_EQ(stranger->call("KUMsg", msg("10002", "spam" + std::to_string(k))), 1);
    auto b = client("10002");
    EXPECT_EQ(messages(*b, 3), (std::vector<std::string>{"from a friend", "spam8", "spam9"}));
}

// The idle time of a session starts when its login completes, however long
// the login had to wait (here: for the delay wrong passwords of the account
// earned).
TEST_F(ServerAbuseTest, ALoginThatWaitedIsNotCutRightAfterItSucceeds) {
    auto o = testOptions();
    o.sessionTimeoutSeconds = 1;
    startServer(o);
    {
        WireClient guesser(server->port(), kLoopback2);
        ASSERT_TRUE(guesser.open());
        for (int k = 0; k < 4; ++k) EXPECT_FALSE(guesser.login("10001", "guess"));
    }
    auto start = std::chrono::steady_clock::now();
    auto c = client("10001");
    ASSERT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_FALSE(c->closedByServer(600));
    EXPECT_TRUE(server->isOnline("10001"));
}

// At small scale: wrong passwords in flight, and more from connections that
// closed at once, do not hold up a real login from elsewhere, and its
// session is not cut after it.
TEST_F(ServerAbuseTest, AFloodOfWrongPasswordsDoesNotStarveARealLogin) {
    constexpr int kInFlight = 12, kAbandoned = 12;
    ServerOptions o = testOptions();
    o.fastPasswordHashing = false;  // real password checks
    o.sessionTimeoutSeconds = 2;
    server = std::make_unique<EmbeddedServer>(o);
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(server->createAccount("10001", "pw", "user"));
    ASSERT_TRUE(server->createAccount("10002", "pw", "target"));
    const Args wrong{Value::s("10002"), Value::s("guess"), Value::s("PC"), Value::b("\2")};
    std::vector<std::unique_ptr<WireClient>> flood;
    for (int k = 0; k < kInFlight + kAbandoned; ++k) {
        flood.push_back(std::make_unique<WireClient>(server->port()));
        ASSERT_TRUE(flood.back()->open());
        flood.back()->send("LoginKU", wrong);
    }
    for (int k = 0; k < kAbandoned; ++k) flood.pop_back();  // these clients have gone
    auto user = client("", kLoopback2);
    user->send("LoginKU", {Value::s("10001"), Value::s("pw"), Value::s("PC"), Value::b("\2")});
    auto answered = user->waitFor(
        [](const auto& p) { return p.head.command == 3 && p.name == "LoginKU"; }, 60000);
    ASSERT_TRUE(answered);
    ASSERT_EQ(answered->args.at(0).integer, 1);
    int refused = 0;
    for (auto& f : flood) refused += f->event("OnLoginFalse", 0).has_value() ? 1 : 0;
    EXPECT_LT(refused, kInFlight) << "the real login waited for every wrong password";
    EXPECT_FALSE(user->closedByServer(1000));
    EXPECT_TRUE(server->isOnline("10001"));
}

// The fuzz target feeds the packet handling in process; this is its case end
// to end: the seed inputs over real connections of logged-in clients, after
// which the server still serves everybody.
TEST_F(ServerAbuseTest, FuzzSeedsOverTcpHarmOnlyTheirConnection) {
    startServer();
    auto watcher = client("10002");
    int fed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZEVI_SERVER_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        auto c = client("10001");
        c->sendRaw(bytes);
        c->events(50);  // whatever it caused; it may also have been closed
        ++fed;
    }
    EXPECT_GT(fed, 0);
    auto c = client("10001");
    ASSERT_EQ(c->call("KUMsg", msg("10002", "after the seeds")), 1);
    auto got = watcher->waitFor([](const auto& p) {
        return p.head.command == 5 && p.name == "OnKUMsg" && p.args.at(6).text == "after the seeds";
    });
    EXPECT_TRUE(got);
}

}  // namespace
