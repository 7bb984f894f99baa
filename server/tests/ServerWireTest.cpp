// The server over real TCP connections, driven by a plain protocol client
// that can also send what no real client would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "ControlSocket.h"
#include "WireClient.h"
#include "platform/Gbk.h"
#include "zeviserver/EmbeddedServer.h"

using namespace zeviserver;
using zeviserver::test::WireClient;

namespace {

// Port 0 has the system pick a free port, read back through server->port(); fast password hashing
// keeps the many logins in these tests quick.
ServerOptions testOptions() {
    ServerOptions o;
    o.port = 0;
    o.fastPasswordHashing = true;
    return o;
}

class ServerWireTest : public ::testing::Test {
protected:
    void startServer(ServerOptions o = testOptions()) {
        server = std::make_unique<EmbeddedServer>(o);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        for (const char* n : {"10001", "10002", "10003"})
            ASSERT_TRUE(server->createAccount(n, "pw", n));
    }
    // Uses EXPECT rather than ASSERT, so the client is returned even when connect, open or login
    // fails, and the test goes on to report later failures too.
    std::unique_ptr<WireClient> client(const std::string& number = {}) {
        auto c = std::make_unique<WireClient>(server->port());
        EXPECT_TRUE(c->connected());
        EXPECT_TRUE(c->open());
        if (!number.empty()) {
            EXPECT_TRUE(c->login(number, "pw"));
        }
        return c;
    }
    std::unique_ptr<EmbeddedServer> server;
};

TEST_F(ServerWireTest, OpensOnlyTheApplicationAndObjectItServes) {
    startServer();
    WireClient c(server->port());
    CBasePack pack;
    std::vector<unsigned char> out;
    int frame = 0;
    // PackGetOneApp writes the raw request into out and sets frame, so the reply is matched by
    // command 1 and that same frame number.
    pack.PackGetOneApp(out, frame, "chess");
    c.sendRaw(out);
    auto app =
        c.waitFor([&](const auto& p) { return p.head.command == 1 && p.head.frame == frame; });
    ASSERT_TRUE(app);
    EXPECT_EQ(app->head.response, 1);
    // For an application the server does not serve, this field of the reply is expected to be 0;
    // the object request below is checked the same way through command 2.
    EXPECT_EQ(app->first.at(1).integer, 0);
    pack.PackGetOneShareObject(out, frame, "game", "Other", true);
    c.sendRaw(out);
    auto obj =
        c.waitFor([&](const auto& p) { return p.head.command == 2 && p.head.frame == frame; });
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->first.at(2).integer, 0);
    // Both refusals leave the connection usable: the normal open still succeeds on it.
    EXPECT_TRUE(c.open());
}

TEST_F(ServerWireTest, LoginPresenceAndMessagesOverTcp) {
    startServer();
    // The friendship goes both ways, but only 10001's side names a group; that group comes back to
    // 10001 in the friend's OnKUUp.
    server->addFriend("10001", "10002", "同学");
    server->addFriend("10002", "10001", "");
    server->setPoints("10001", 4);
    auto b = client("10002");
    // Drains what b has received so far, so the next event() call sees only what a's login causes.
    b->events();
    auto a = client();
    ASSERT_TRUE(a->login("10001", "pw"));
    auto own = a->event("OnKUUp");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->first.at(2).integer, 1);  // the object flag as the client wrote it
    EXPECT_EQ(own->args.at(0).text, "10001");
    EXPECT_EQ(own->args.at(5).integer, 4);
    auto friendUp = a->event("OnKUUp");
    ASSERT_TRUE(friendUp);
    // Group names travel GBK-encoded, so the expected value is converted from UTF-8.
    EXPECT_EQ(friendUp->args.at(4).text, platform::gbk::fromUtf8("同学"));
    ASSERT_TRUE(b->event("OnKUUp"));
    EXPECT_TRUE(server->isOnline("10001"));

    // A result of 1 acknowledges the message; the body, backslash included, must reach b unchanged
    // as the seventh argument.
    ASSERT_EQ(a->call("KUMsg", {Value::s("10002"), Value::i(0), Value::b("hello \\01")}), 1);
    auto msg = b->event("OnKUMsg");
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->args.size(), 7u);
    EXPECT_EQ(msg->args.at(0).text, "10001");
    EXPECT_EQ(msg->args.at(6).text, "hello \\01");

    ASSERT_EQ(a->call("KUMsgEx", {Value::s("10002"), Value::i(0), Value::b("rich")}), 1);
    ASSERT_TRUE(b->event("OnKUMsgEx"));

    // KUMsg with only the recipient is answered on its own frame with 0 rather than closing the
    // connection.
    auto bad = a->send("KUMsg", {Value::s("10002")});
    auto r = a->waitFor([&](const auto& p) { return p.head.command == 3 && p.head.frame == bad; });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->args.at(0).integer, 0);
}

TEST_F(ServerWireTest, GarbageAndOversizeInputHarmOnlyTheirConnection) {
    startServer();
    auto a = client("10001");
    auto b = client("10002");
    b->events();
    // a stream that never frames: the server ends that connection
    WireClient g(server->port());
    std::mt19937 random(7);
    std::vector<unsigned char> junk(200000);
    // random() % 38 yields 0 to 37 and never 38 (0x26), the header marker, so no frame ever starts
    // and the server has to give up on the stream.
    for (auto& byte : junk) byte = static_cast<unsigned char>(random() % 38);  // never 0x26
    g.sendRaw(junk);
    EXPECT_TRUE(g.closedByServer());

    // a header announcing 20000 bytes and a partial body
    WireClient h(server->port());
    ASSERT_TRUE(h.open());
    // An 11-byte header announcing 20000 bytes, followed by only 12000 zero bytes; the body stays
    // incomplete and h is never used again.
    std::vector<unsigned char> head(11 + 12000, 0);
    _BASE_COM_HEAD hd;
    hd.marker = 0x26;
    hd.frame = 1;
    hd.length = 20000;
    hd.command = 3;
    CBasePack::WriteHead(hd, head.data());
    h.sendRaw(head);
    // an oversized message body is refused with 0
    auto big =
        a->call("KUMsg", {Value::s("10002"), Value::i(0), Value::b(std::string(11500, 'x'))});
    // The reply is optional here; only when one arrives must it be 0.
    if (big) {
        EXPECT_EQ(*big, 0);
    }

    // the others carry on
    ASSERT_EQ(a->call("KUMsg", {Value::s("10002"), Value::i(0), Value::b("still here")}), 1);
    auto got = b->event("OnKUMsg");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->args.at(6).text, "still here");
    // Anything still queued for b is a fault: neither the garbage nor the oversized message may
    // reach it.
    for (const auto& e : b->events())
        ADD_FAILURE() << "unexpected " << e.name << " " << (e.args.empty() ? "" : e.args[0].text);
}

TEST_F(ServerWireTest, AClientThatStopsReadingIsDroppedAlone) {
    startServer();
    auto victim = client("10002");  // never reads from here on
    auto flooder = client("10001");
    auto bystander = client("10003");
    const Args big{Value::s("10002"), Value::i(0), Value::b(std::string(10000, 'z'))};
    // Up to 2000 messages of 10000 bytes, about 20 MB, sent without waiting for replies; the loop
    // ends early once the server takes 10002 offline.
    for (int k = 0; k < 2000 && server->isOnline("10002"); ++k) flooder->send("KUMsg", big);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server->isOnline("10002") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(server->isOnline("10002"));
    EXPECT_TRUE(victim->closedByServer(10000));
    // The flooder's own session survives and a message to the bystander still gets through.
    EXPECT_EQ(flooder->call("KUMsg", {Value::s("10003"), Value::i(0), Value::b("fine")}), 1);
    EXPECT_TRUE(bystander->event("OnKUMsg"));
}

TEST_F(ServerWireTest, SilentSessionsAreClosedAndKeepAliveHolds) {
    auto o = testOptions();
    o.sessionTimeoutSeconds = 1;
    startServer(o);
    server->addFriend("10002", "10001", "");
    auto silent = client("10001");
    auto watcher = client("10002");
    auto start = std::chrono::steady_clock::now();
    // the watcher keeps its session with "H" while the other stays silent
    bool down = false;
    // The watcher sends "H" in each round and waits up to 300 ms for 10001's OnKUDown; the whole
    // loop stops after 5 seconds against the 1-second limit.
    while (!down && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        EXPECT_EQ(watcher->call("H", {Value::i(0)}), 1);
        down = watcher->event("OnKUDown", 300).has_value();
    }
    EXPECT_TRUE(down);
    EXPECT_TRUE(silent->closedByServer());
    EXPECT_FALSE(server->isOnline("10001"));
    EXPECT_TRUE(server->isOnline("10002"));
}

// A client sends nothing between opening the object and its login (the
// login dialog may stay up for minutes), so that silence is no reason to
// close it; a connection that never opened anything still goes.
TEST_F(ServerWireTest, AnOpenedConnectionMayWaitForItsLoginBeyondTheSilenceLimit) {
    auto o = testOptions();
    o.sessionTimeoutSeconds = 1;
    startServer(o);
    auto waiting = client();
    WireClient idle(server->port());
    ASSERT_TRUE(idle.connected());
    // Created only after the waiting client, yet expected closed, so by the time it is closed the
    // waiting client is past the silence limit too.
    EXPECT_TRUE(idle.closedByServer());  // connected after `waiting`: the limit has passed for both
    EXPECT_TRUE(waiting->login("10001", "pw"));
    EXPECT_TRUE(waiting->closedByServer());  // logged in and silent: closed as before
}

TEST_F(ServerWireTest, SecondLoginAndDroppedConnection) {
    startServer();
    server->addFriend("10002", "10001", "");
    auto watcher = client("10002");
    auto first = client("10001");
    // A second login to the same account closes the first connection while the account stays
    // online.
    auto second = client("10001");
    EXPECT_TRUE(first->closedByServer());
    EXPECT_TRUE(server->isOnline("10001"));
    watcher->events();
    // Dropping from the server side closes the remaining connection and reports the account down
    // to its friend.
    server->dropConnection("10001");
    EXPECT_TRUE(second->closedByServer());
    EXPECT_TRUE(watcher->event("OnKUDown"));
    EXPECT_FALSE(server->isOnline("10001"));
}

TEST_F(ServerWireTest, DataOutlivesARestart) {
    // A random name under the temp directory keeps concurrent runs from sharing a database file.
    auto dir = std::filesystem::temp_directory_path() /
               ("zevi-db-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    auto o = testOptions();
    o.databasePath = (dir / "zevi.db").string();
    startServer(o);
    server->addFriend("10002", "10001", "");
    {
        auto a = client("10001");
        // 10002 is offline here, so the acknowledged message can only survive in the database
        // file.
        ASSERT_EQ(a->call("KUMsg", {Value::s("10002"), Value::i(0), Value::b("kept")}), 1);
    }
    // The assignment destroys the old server before start() is called on the new one, so the two
    // never run on the file at once.
    server = std::make_unique<EmbeddedServer>(o);  // a new server on the same file
    ASSERT_TRUE(server->start());
    // Creating an existing account fails, which shows the account table was read back from the
    // file.
    EXPECT_FALSE(server->createAccount("10001", "pw", "again"));  // still there
    auto b = client();
    ASSERT_TRUE(b->login("10002", "pw"));
    auto kept = b->event("OnKUMsg");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->args.at(6).text, "kept");
    EXPECT_TRUE(b->event("OnOutLineKU"));
    server.reset();
    std::filesystem::remove_all(dir);
}

TEST_F(ServerWireTest, AFriendRequestToAnOfflineAccountOutlivesARestart) {
    auto dir = std::filesystem::temp_directory_path() /
               ("zevi-req-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    auto o = testOptions();
    o.databasePath = (dir / "zevi.db").string();
    startServer(o);
    const std::string group = platform::gbk::fromUtf8("同学");
    {
        auto a = client("10001");
        ASSERT_EQ(a->call("RequestFriend", {Value::s("10002"), Value::s(group)}), 1);
        ASSERT_EQ(a->call("RequestFriend", {Value::s("10003"), Value::s("")}), 1);
    }
    server->stop();
    server = std::make_unique<EmbeddedServer>(o);
    ASSERT_TRUE(server->start());

    auto b = client("10002");
    auto req = b->event("OnRequest");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->args.at(0).text, "10001");
    EXPECT_EQ(req->args.at(1).text, "10001");  // the requester's nickname
    EXPECT_EQ(req->args.at(3).text, group);
    // the answer names no group: the one the requester chose is used
    EXPECT_EQ(b->call("ReRequestFriend", {Value::s("10001"), Value::s(""), Value::i(1)}), 1);
    // Answering the same request a second time returns 0, because the first answer already
    // consumed it.
    EXPECT_EQ(b->call("ReRequestFriend", {Value::s("10001"), Value::s(""), Value::i(1)}), 0);
    auto a = client("10001");
    auto up = a->event("OnKUUp");  // its own
    ASSERT_TRUE(up);
    // The second OnKUUp is the new friend 10002, listed under the group the requester chose.
    up = a->event("OnKUUp");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->args.at(0).text, "10002");
    EXPECT_EQ(up->args.at(4).text, group);

    // answered requests are gone for good, the other one still waits
    server->stop();
    server = std::make_unique<EmbeddedServer>(o);
    ASSERT_TRUE(server->start());
    auto b2 = client("10002");
    auto c = client("10003");
    // After the second restart, the unanswered request to 10003 is delivered again, and the
    // answered one to 10002 is not.
    EXPECT_TRUE(c->event("OnRequest"));
    EXPECT_FALSE(b2->event("OnRequest", 200));
    server.reset();
    std::filesystem::remove_all(dir);
}

TEST_F(ServerWireTest, ManyClientsLogInAtOnce) {
    startServer();
    constexpr int kClients = 40;
    std::vector<std::string> numbers;
    for (int k = 0; k < kClients; ++k) numbers.push_back(server->createAccountNextFree("pw", "x"));
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (const auto& n : numbers) {
        // n is captured by value, so each thread owns its copy of the number; ok is atomic because
        // all threads increment it.
        threads.emplace_back([&, n] {
            WireClient c(server->port());
            if (c.open() && c.login(n, "pw") && c.event("OnKUUp")) ++ok;
        });
    }
    for (auto& t : threads) t.join();
    // Each of the 40 threads must open, log in and receive OnKUUp.
    EXPECT_EQ(ok.load(), kClients);
}

TEST_F(ServerWireTest, OperatorRequestsThroughTheControlSocket) {
    auto dir = std::filesystem::temp_directory_path() /
               ("zevi-ctl-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    auto o = testOptions();
    o.controlSocketPath = (dir / "control.sock").string();
    startServer(o);
    struct stat st {};
    ASSERT_EQ(::stat(o.controlSocketPath.c_str(), &st), 0);
    // The control socket must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto a = client("10001");
    a->events();
    EXPECT_EQ(ControlSocket::request(o.controlSocketPath, "public 服务器维护"), "ok");
    auto pub = a->event("OnPublicMsg");
    ASSERT_TRUE(pub);
    EXPECT_EQ(pub->args.at(6).text, platform::gbk::fromUtf8("服务器维护"));
    // A version and a URL separated by a tab; the URL arrives as the second argument of OnNewVer.
    EXPECT_EQ(ControlSocket::request(o.controlSocketPath, "newver 2.1\thttp://127.0.0.1/up"), "ok");
    auto ver = a->event("OnNewVer");
    ASSERT_TRUE(ver);
    EXPECT_EQ(ver->args.at(1).text, "http://127.0.0.1/up");
    // A request the control socket does not know gets an answer other than "ok".
    EXPECT_NE(ControlSocket::request(o.controlSocketPath, "reboot"), "ok");
    server->stop();
    // Stopping the server removes its socket file.
    EXPECT_FALSE(std::filesystem::exists(o.controlSocketPath));
    std::filesystem::remove_all(dir);
}

}  // namespace
