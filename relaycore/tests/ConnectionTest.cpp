// Opening applications and objects, refusals, disconnects.

#include "EngineFixture.h"

using enginetest::Engine;
using enginetest::Recorder;

namespace {

// Takes the array by value so reading leaves the caller's position alone. Yields an empty string
// if the first element is not a string.
std::string text(XVarArray array) {
    std::string s;
    array.ReadStr(s);
    return s;
}

}  // namespace

TEST_F(Engine, OpensTheApplicationAndObtainsAProxy) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetName(), "VUvovEV");
    EXPECT_FALSE(proxy->GetObjectFlag());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Command 1 opens the application and command 2 the object, each under its own frame number.
    EXPECT_EQ(requests[0].head.command, 1);
    EXPECT_EQ(requests[0].application, "game");
    EXPECT_EQ(requests[1].head.command, 2);
    EXPECT_EQ(requests[1].object, "VUvovEV");
    EXPECT_EQ(requests[1].flag, 1);  // the wire carries the negated flag
    EXPECT_NE(requests[0].head.frame, requests[1].head.frame);

    // No connection is filed under chess, so nothing is sent and no proxy is made.
    EXPECT_EQ(ctrl.GetOneNetShareObject("chess", "VUvovEV", false), nullptr);
    XClientOneNet* connection = proxy->GetOwner();
    EXPECT_EQ(connection->FindOneShareObject("VUvovEV", false), proxy);
    // The proxy is filed only under its own flag.
    EXPECT_EQ(connection->FindOneShareObject("VUvovEV", true), nullptr);
}

TEST_F(Engine, RefusalsLeaveNothingBehind) {
    server.setAcceptApplication(false);
    // A refused application leaves no entry, so the object request that follows finds no
    // connection.
    EXPECT_FALSE(ctrl.GetOneAppNet("127.0.0.1", static_cast<unsigned>(server.port()), "game",
                                   &recorder, &Recorder::OnDisconnect));
    EXPECT_EQ(ctrl.GetOneNetShareObject("game", "VUvovEV", false), nullptr);
    EXPECT_TRUE(server.waitForClientGone(5000));
    EXPECT_EQ(recorder.count(), 0u);  // closing a refused connection is no disconnect

    server.setAcceptApplication(true);
    server.setAcceptObject(false);
    ASSERT_TRUE(ctrl.GetOneAppNet("127.0.0.1", static_cast<unsigned>(server.port()), "game",
                                  &recorder, &Recorder::OnDisconnect));
    // With the application accepted but the object refused, the proxy is destroyed and null is
    // returned.
    EXPECT_EQ(ctrl.GetOneNetShareObject("game", "VUvovEV", false), nullptr);
}

TEST_F(Engine, UnreachableServerOrOverlongNameFailsAtOnce) {
    const int port = server.port();
    // Nothing listens on port 1, so the connect fails before any request.
    EXPECT_FALSE(ctrl.GetOneAppNet("127.0.0.1", 1, "game", &recorder, &Recorder::OnDisconnect));
    EXPECT_FALSE(ctrl.GetOneAppNet("127.0.0.1", static_cast<unsigned>(port), std::string(52, 'g'),
                                   &recorder, &Recorder::OnDisconnect));
    EXPECT_TRUE(server.requests().empty());
    // A 152-character object name fails with null.
    EXPECT_EQ(ctrl.GetOneNetShareObject("game", std::string(152, 'o'), false), nullptr);
}

TEST_F(Engine, PeerCloseCallsTheDisconnectHandlerOnce) {
    ASSERT_NE(open(), nullptr);
    server.closeClient();
    ASSERT_TRUE(recorder.waitFor(1));
    ctrl.CloseOneNet("game");  // the receive thread has ended: no further report
    const auto d = recorder.deliveries();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kind, "disconnect");
    EXPECT_EQ(d[0].proxy, nullptr);
    EXPECT_EQ(d[0].name, "");
    EXPECT_EQ(d[0].arguments.GetVarArrayBufSize(), 0);
    // The user word given at open comes back unchanged, and the handler runs on the receive
    // thread.
    EXPECT_EQ(d[0].user, XUserWord(&recorder));
    EXPECT_NE(d[0].thread, std::this_thread::get_id());
}

TEST_F(Engine, AnswersNobodyWaitsForChangeNothing) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    // An object answer with a frame that is not pending, then a call whose
    // answer proves the earlier packet has been handled.
    ASSERT_TRUE(server.sendObjectAnswer(999999, "Stray", true));
    XVarArray args, result;
    args.WriteStr("ping");
    ASSERT_TRUE(proxy->ActOneFunc("Echo", args, &result));
    EXPECT_EQ(text(result), "ping");
    EXPECT_EQ(proxy->GetOwner()->FindOneShareObject("Stray", false), nullptr);
    EXPECT_EQ(proxy->GetName(), "VUvovEV");
}
