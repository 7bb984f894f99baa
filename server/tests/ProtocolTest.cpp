// Several real client engines against a running server.
#include <gtest/gtest.h>

#include <memory>

#include "EngineClient.h"
#include "platform/Gbk.h"
#include "zeviserver/EmbeddedServer.h"

using namespace zeviserver;
using zeviserver::test::EngineClient;

namespace {

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServerOptions o;
        o.port = 0;
        o.fastPasswordHashing = true;
        server = std::make_unique<EmbeddedServer>(o);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        for (const char* n : {"10001", "10002", "10003"})
            ASSERT_TRUE(server->createAccount(n, "pw" + std::string(n), n));
    }
    std::unique_ptr<EngineClient> engine(const std::string& number = {}) {
        auto c = std::make_unique<EngineClient>(server->port());
        EXPECT_TRUE(c->ready());
        if (!number.empty()) {
            EXPECT_TRUE(c->login(number, "pw" + number));
            // When a number is given, drain() is called right after the login and before the test
            // posts anything.
            c->drain();
        }
        return c;
    }
    // Arguments are recipient, group flag and body.
    static Args msg(const std::string& to, const std::string& body, int group = 0) {
        return {Value::s(to), Value::i(group), Value::b(body)};
    }
    std::unique_ptr<EmbeddedServer> server;
};

TEST_F(ProtocolTest, LoginRefusalSuccessAndPresence) {
    server->addFriend("10001", "10002", "同学");
    server->addFriend("10002", "10001", "");
    server->setPoints("10001", 2);
    auto b = engine("10002");

    auto a = engine();
    // post does not wait for a return value. A wrong password is answered with an OnLoginFalse
    // event.
    a->post("LoginKU", {Value::s("10001"), Value::s("wrong"), Value::s("PC"), Value::b("\2")});
    EXPECT_TRUE(a->waitEvent("OnLoginFalse"));
    // A call made before login returns 0.
    EXPECT_EQ(a->call("KUMsg", msg("10002", "not yet")), 0);  // refused before login

    a->post("LoginKU", {Value::s("10001"), Value::s("pw10001"), Value::s("PC"), Value::b("\2")});
    // The first OnKUUp describes the account itself, with points in args[5]. The second describes
    // friend 10002, with the group name in GBK.
    auto own = a->waitEvent("OnKUUp");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->args[0].text, "10001");
    EXPECT_EQ(own->args[5].integer, 2);
    auto up = a->waitEvent("OnKUUp");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->args[0].text, "10002");
    EXPECT_EQ(up->args[4].text, platform::gbk::fromUtf8("同学"));
    // 10002 lists 10001 as a friend, so it is told when 10001 comes up.
    auto seen = b->waitEvent("OnKUUp");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->args[0].text, "10001");

    a->post("DownNet", {Value::b("\1")});
    auto down = b->waitEvent("OnKUDown");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->args[0].text, "10001");
}

TEST_F(ProtocolTest, SecondLoginEndsTheFirst) {
    auto first = engine("10001");
    auto second = engine("10001");
    // A second login on the same account disconnects the first engine, and the new one answers
    // calls.
    EXPECT_TRUE(first->waitDisconnected());
    EXPECT_EQ(second->call("H", {Value::i(0)}), 1);
}

TEST_F(ProtocolTest, PlainGroupAndOfflineMessages) {
    server->addFriend("10001", "10002", "同事");
    server->addFriend("10001", "10003", "同事");
    auto a = engine("10001");
    auto b = engine("10002");

    a->post("KUMsg", msg("10002", "hello"));
    auto got = b->waitEvent("OnKUMsg");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->args.size(), 7u);
    EXPECT_EQ(got->args[0].text, "10001");
    EXPECT_EQ(got->args[1].text, "10001");
    EXPECT_EQ(got->args[4].integer, 0);
    EXPECT_EQ(got->args[6].text, "hello");

    // group message: 10002 now, 10003 (offline) after its login, in order
    const std::string group = platform::gbk::fromUtf8("同事");
    // The group name is sent in GBK with group flag 1 and reaches 10002, who is online.
    EXPECT_EQ(a->call("KUMsgEx", msg(group, "to all", 1)), 1);
    auto ex = b->waitEvent("OnKUMsgEx");
    ASSERT_TRUE(ex);
    EXPECT_EQ(ex->args[4].integer, 1);
    EXPECT_EQ(ex->args[5].text, group);
    a->post("KUMsg", msg("10003", "first"));
    EXPECT_EQ(a->call("KUMF", msg("10003", "http://127.0.0.1/MF/a.swf")), 1);

    auto c = engine();
    // engine("10003") would call drain() right after login. This test needs the messages kept
    // offline to stay for waitEvent.
    ASSERT_TRUE(c->login("10003", "pw10003"));
    // Offline messages arrive in the order they were sent: group message, plain message, then
    // KUMF.
    auto o1 = c->waitEvent("OnKUMsgEx");
    auto o2 = c->waitEvent("OnKUMsg");
    auto o3 = c->waitEvent("OnKUMF");
    ASSERT_TRUE(o1 && o2 && o3);
    EXPECT_EQ(o1->args[6].text, "to all");
    EXPECT_EQ(o2->args[6].text, "first");
    EXPECT_EQ(o3->args[6].text, "http://127.0.0.1/MF/a.swf");
}

TEST_F(ProtocolTest, FriendRequestAcceptAndBlock) {
    auto a = engine("10001");
    auto b = engine("10002");
    a->post("RequestFriend", {Value::s("10002"), Value::s("x")});
    auto req = b->waitEvent("OnRequest");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->args[0].text, "10001");
    EXPECT_EQ(req->args[3].text, "x");
    // The answer echoes the request text and gives 1 as acceptance, which 10001 receives in
    // args[6].
    b->post("ReRequestFriend", {Value::s("10001"), req->args[3], Value::i(1)});
    auto answer = a->waitEvent("OnReRequest");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->args[0].integer, 1);
    EXPECT_EQ(answer->args[1].text, "10002");
    EXPECT_EQ(answer->args[4].text, "x");
    EXPECT_EQ(answer->args[6].integer, 1);

    // 10001 now sees 10002 go away
    b->post("DownNet", {Value::b("\1")});
    EXPECT_TRUE(a->waitEvent("OnKUDown"));
    ASSERT_TRUE(b->login("10002", "pw10002"));
    EXPECT_TRUE(a->waitEvent("OnKUUp"));

    b->post("KillFriend", {Value::s("10001"), Value::s("")});
    EXPECT_TRUE(a->waitEvent("OnKillFriend"));
    // After KillFriend, 10001's request is refused with 0 and 10002 gets no OnRequest within the
    // 200 wait.
    EXPECT_EQ(a->call("RequestFriend", {Value::s("10002"), Value::s("")}), 0);
    EXPECT_FALSE(b->waitEvent("OnRequest", 200));
}

TEST_F(ProtocolTest, FileRelayAndTheReceiverGoingAway) {
    auto a = engine("10001");
    auto b = engine("10002");
    const std::string path = "C:\\docs\\report.txt";
    a->post("TalkSendFile", {Value::s("10002"), Value::s(path), Value::i(10)});
    auto offer = b->waitEvent("OnHaveNewFile");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->args[3].text, path);
    EXPECT_EQ(offer->args[4].integer, 10);
    b->post("RetTalkSendFile", {Value::s("10001"), Value::s(path), Value::i(1)});
    auto ready = a->waitEvent("OnFileReady");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->args[2].integer, 1);
    // TranseFileData relays the bytes, which arrive as text in args[2].
    EXPECT_EQ(a->call("TranseFileData", {Value::s("10002"), Value::s(path), Value::b("01234")}), 1);
    auto data = b->waitEvent("OnFileData");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->args[2].text, "01234");
    EXPECT_EQ(a->call("TranseFileOver", {Value::s("10002"), Value::s(path), Value::i(1)}), 1);
    EXPECT_TRUE(b->waitEvent("OnFileOver"));

    a->post("TalkSendFile", {Value::s("10002"), Value::s(path), Value::i(10)});
    ASSERT_TRUE(b->waitEvent("OnHaveNewFile"));
    b->post("RetTalkSendFile", {Value::s("10001"), Value::s(path), Value::i(1)});
    ASSERT_TRUE(a->waitEvent("OnFileReady"));
    // Dropping the receiver in the middle of a transfer: after that, data for the same path is
    // refused with 0.
    server->dropConnection("10002");
    EXPECT_TRUE(b->waitDisconnected());
    EXPECT_EQ(a->call("TranseFileData", {Value::s("10002"), Value::s(path), Value::b("56789")}), 0);
}

TEST_F(ProtocolTest, CallNegotiation) {
    auto a = engine("10001");
    auto b = engine("10002");
    a->post("KUMedia", {Value::s("10002"), Value::s("SOUND")});
    auto offer = b->waitEvent("OnMedia");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->args[0].text, "10001");
    EXPECT_EQ(offer->args[2].text, "SOUND");
    b->post("REKUMedia", {Value::s("10001"), Value::s("SOUND"), Value::i(1)});
    auto answer = a->waitEvent("OnReMedia");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->args[0].text, "10002");
    EXPECT_EQ(answer->args[3].integer, 1);
    // The call authority records the accepted call, and KillMedia clears it again.
    EXPECT_TRUE(server->callAuthority().callAccepted("10001", "10002"));
    b->post("KillMedia", {Value::s("10001"), Value::s("SOUND")});
    auto end = a->waitEvent("OnKillMedia");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->args[2].text, "SOUND");
    EXPECT_FALSE(server->callAuthority().callAccepted("10001", "10002"));
}

TEST_F(ProtocolTest, OperatorBroadcastsReachEveryEngine) {
    auto a = engine("10001");
    auto b = engine("10002");
    server->publicMessage("公告");
    server->newVersionNotice("2.0", "http://127.0.0.1/");
    // Every logged-in engine gets both broadcasts, and the public text arrives in GBK.
    for (auto* c : {a.get(), b.get()}) {
        auto pub = c->waitEvent("OnPublicMsg");
        ASSERT_TRUE(pub);
        EXPECT_EQ(pub->args[6].text, platform::gbk::fromUtf8("公告"));
        EXPECT_TRUE(c->waitEvent("OnNewVer"));
    }
}

}  // namespace
