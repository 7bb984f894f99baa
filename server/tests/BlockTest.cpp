// Blocking ("KillFriend"): nothing more reaches the blocker from the blocked
// account, and the notice goes only to an account that was connected to it.
#include <gtest/gtest.h>

#include "MessengerFixture.h"

using namespace zeviserver;
using zeviserver::test::MessengerTest;
using zeviserver::test::Names;

namespace {

TEST_F(MessengerTest, ABlockStopsEverythingFromTheBlockedAccount) {
    store.addFriend("10002", "10001", "");  // the blocked account holds the blocker
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    // an accepted file offer and an open call before the block
    ASSERT_EQ(call(b, "TalkSendFile", {Value::s("10001"), Value::s("f"), Value::i(9)}), 1);
    ASSERT_EQ(call(a, "RetTalkSendFile", {Value::s("10002"), Value::s("f"), Value::i(1)}), 1);
    ASSERT_EQ(call(b, "KUMedia", {Value::s("10001"), Value::s("voice")}), 1);
    a->take();
    b->take();
    ASSERT_EQ(call(a, "KillFriend", {Value::s("10002"), Value::s("")}), 1);
    EXPECT_EQ(names(b->take()), Names{"OnKillFriend:10001"});
    EXPECT_TRUE(store.friendsOf("10002").empty());  // its entry went with the notice
    for (const auto& [function, args] : std::vector<std::pair<std::string, Args>>{
             {"KUMsg", msg("10001", "hi")},
             {"KUMsgEx", msg("10001", "rich")},
             {"KUMF", msg("10001", "http://x/MF/1.swf")},
             {"TalkSendFile", {Value::s("10001"), Value::s("g"), Value::i(5)}},
             {"TranseFileData", {Value::s("10001"), Value::s("f"), Value::b("data")}},
             {"KUMedia", {Value::s("10001"), Value::s("video")}},
             {"REKUMedia", {Value::s("10001"), Value::s("voice"), Value::i(1)}},
             {"RequestFriend", {Value::s("10001"), Value::s("")}}}) {
        EXPECT_EQ(call(b, function, args), 0) << function;
    }
    EXPECT_TRUE(a->take().empty());
    EXPECT_FALSE(messenger.callAccepted("10001", "10002"));
    // nor is anything kept for the blocker's next login
    messenger.disconnected(a.get());
    EXPECT_EQ(call(b, "KUMsg", msg("10001", "while away")), 0);
    a = connect();
    ASSERT_EQ(call(a, "LoginKU", {Value::s("10001"), Value::s("pw10001")}), 1);
    EXPECT_EQ(names(a->take()), Names{"OnKUUp:10001"});
    // the blocker can still write to the blocked account
    EXPECT_EQ(call(a, "KUMsg", msg("10002", "bye")), 1);
    EXPECT_EQ(names(b->take()), Names{"OnKUMsg:10001"});
}

TEST_F(MessengerTest, NoBlockNoticeToStrangers) {
    auto a = loggedIn("10001");
    auto c = loggedIn("10003");
    EXPECT_EQ(call(c, "KillFriend", {Value::s("10001"), Value::s("")}), 1);
    EXPECT_TRUE(a->take().empty());  // 10001 never had anything to do with 10003
    // the block holds all the same
    EXPECT_EQ(call(a, "KUMsg", msg("10003", "hello?")), 0);
    EXPECT_TRUE(c->take().empty());
    // one who asked to be a friend hears of it
    EXPECT_EQ(call(a, "RequestFriend", {Value::s("10004"), Value::s("")}), 1);
    auto d = loggedIn("10004");
    EXPECT_EQ(call(d, "KillFriend", {Value::s("10001"), Value::s("")}), 1);
    EXPECT_EQ(names(a->take()), Names{"OnKillFriend:10004"});
}

}  // namespace
