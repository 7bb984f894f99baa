/*
 * Drives the messenger through fixture connections and checks, per client function, the answer
 * integer from call and the events each FakeLink recorded, in order. The tests cover login and its
 * refusals, presence events to watchers, a second login taking over, direct, group and offline
 * messages, friend requests and blocks, file offers and relays, call negotiation, argument checks
 * and operator broadcasts. Texts that carry nicknames or group names are compared with
 * platform::gbk::fromUtf8 of the UTF-8 source text, because the events carry the converted form.
 * An answer of 1 means accepted and 0 refused throughout.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "MessengerFixture.h"
#include "platform/Gbk.h"
#include "zeviserver/Store.h"

using namespace zeviserver;
using zeviserver::test::FakeLink;
using zeviserver::test::SentEvent;

namespace {

using zeviserver::test::MessengerTest;
using zeviserver::test::Names;

TEST_F(MessengerTest, LoginAnswersAndRefusals) {
    // Three points appear as field 5 of the account's own OnKUUp below.
    store.setPoints("10001", 3);
    auto a = connect();
    EXPECT_EQ(call(a, "KUMsg", msg("10002", "early")), 0);  // nothing before login
    // A wrong password and an unknown account are answered alike: 0 and one OnLoginFalse whose
    // first text is the number that was tried.
    EXPECT_EQ(call(a, "LoginKU", {Value::s("10001"), Value::s("wrong")}), 0);
    EXPECT_EQ(names(a->take()), Names{"OnLoginFalse:10001"});
    EXPECT_EQ(call(a, "LoginKU", {Value::s("77777"), Value::s("pw77777")}), 0);
    EXPECT_EQ(names(a->take()), Names{"OnLoginFalse:77777"});
    EXPECT_EQ(call(a, "LoginKU", {Value::i(10001), Value::s("pw10001")}),
              0);  // wrong kind: no event
    EXPECT_TRUE(a->take().empty());
    // The client's login dialog checks nothing: texts too long for an account
    // are refused with an answer, not ignored.
    for (const Args& args : {Args{Value::s(std::string(20, '1')), Value::s("pw")},
                             Args{Value::s("10001"), Value::s(std::string(129, 'p'))},
                             Args{Value::s("10001"), Value::s("pw10001"), Value::s("")}}) {
        // The three cases are a 20-character number, a 129-character password and an empty login
        // kind; each must give exactly one OnLoginFalse.
        EXPECT_EQ(call(a, "LoginKU", args), 0);
        auto refused = a->take();
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].name, "OnLoginFalse");
    }

    // With no friends on record, a full four-argument login yields only the account's own OnKUUp,
    // carrying its nickname in field 1.
    EXPECT_EQ(call(a, "LoginKU",
                   {Value::s("10001"), Value::s("pw10001"), Value::s("PC"), Value::b("\2")}),
              1);
    auto events = a->take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "OnKUUp");
    EXPECT_EQ(events[0].text(1), platform::gbk::fromUtf8("甲"));
    EXPECT_EQ(events[0].integer(5), 3);  // the level
    // The third login argument is stored as the login kind, and the login time stops reading
    // "NULL" while the session lasts.
    EXPECT_EQ(store.findUser("10001")->loginType, "PC");
    EXPECT_NE(store.findUser("10001")->loginTime, "NULL");
    EXPECT_EQ(call(a, "LoginKU", {Value::s("10002"), Value::s("pw10002")}),
              0);  // one account per connection
    // After login "H" answers 1, while a name the messenger does not know answers 0.
    EXPECT_EQ(call(a, "H", {Value::i(0)}), 1);
    EXPECT_EQ(call(a, "NoSuchFunction", {}), 0);
}

// The idle check of a connection reads whether its login still waits; the
// idle time must restart before that changes, or a login that waited longer
// than the idle limit is cut the moment it is answered.
TEST_F(MessengerTest, AnAnsweredLoginRestartsTheIdleTimeBeforeItsAnswer) {
    for (const auto& [password, answer] :
         {std::pair{"pw10001", "OnKUUp"}, std::pair{"wrong", "OnLoginFalse"}}) {
        auto a = connect();
        call(a, "LoginKU", {Value::s("10001"), Value::s(password)});
        auto events = a->take();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].name, answer);
        // touchesBefore counts touch() calls made before the event was queued, so at least 1 shows
        // the idle time restarted ahead of the answer, for success and failure alike.
        EXPECT_GE(events[0].touchesBefore, 1) << answer;
        // Ends the session so the next pass starts with 10001 offline.
        messenger.disconnected(a.get());
    }
}

TEST_F(MessengerTest, PresenceOnLoginAndLogout) {
    store.addFriend("10001", "10002", "同学");  // 10001 holds 10002 and 10003
    store.addFriend("10001", "10003", "");
    store.addFriend("10002", "10001", "老友");  // 10002 holds 10001
    store.setPoints("10003", 6);
    // 10002 logs in first so it is online, and watching 10001, when 10001 arrives.
    auto b = loggedIn("10002");
    auto a = connect();
    ASSERT_EQ(call(a, "LoginKU", {Value::s("10001"), Value::s("pw10001")}), 1);
    auto events = a->take();
    // The login lists the account itself and then its friends: online 10002 as OnKUUp and offline
    // 10003 as OnOutLineKU.
    ASSERT_EQ(names(events), (Names{"OnKUUp:10001", "OnKUUp:10002", "OnOutLineKU:10003"}));
    // Field 4 is the group the logged-in account filed that friend under.
    EXPECT_EQ(events[1].text(4), platform::gbk::fromUtf8("同学"));
    // An offline entry carries the friend's points in field 5, here the 6 set above.
    EXPECT_EQ(events[2].integer(5), 6);
    auto seen = b->take();
    // 10002 holds 10001, so it is told of the login; 10001 holds 10002 too, but 10002 was already
    // listed to it.
    ASSERT_EQ(names(seen), Names{"OnKUUp:10001"});
    EXPECT_EQ(seen[0].text(4), platform::gbk::fromUtf8("老友"));  // the watcher's own group

    // A disconnect is a logout: watchers get OnKUDown, the login time reads "NULL" again and
    // isOnline turns false.
    messenger.disconnected(a.get());
    EXPECT_EQ(names(b->take()), Names{"OnKUDown:10001"});
    EXPECT_EQ(store.findUser("10001")->loginTime, "NULL");
    EXPECT_FALSE(messenger.isOnline("10001"));

    // DownNet logs out while the connection stays; calls are refused afterwards
    auto c = loggedIn("10001");
    b->take();
    // DownNet answers 1 and tells watchers just as a disconnect does, yet the link stays open and
    // only later calls are refused.
    EXPECT_EQ(call(c, "DownNet", {Value::b("\1")}), 1);
    EXPECT_EQ(names(b->take()), Names{"OnKUDown:10001"});
    EXPECT_EQ(call(c, "KUMsg", msg("10002", "x")), 0);
}

// The flag that picks a contact's icons is 1 for this client's kind "PC" (and
// for offline entries, whose kind is not known), 0 for any other kind.
TEST_F(MessengerTest, IconSetFlagNamesThePcKind) {
    // 10002 holds the PC account 10001, the WAP account 10003 and the offline 10004.
    for (const char* n : {"10001", "10003", "10004"}) store.addFriend("10002", n, "");
    auto pc = loggedIn("10001");
    auto other = connect();
    ASSERT_EQ(call(other, "LoginKU", {Value::s("10003"), Value::s("pw10003"), Value::s("WAP")}), 1);
    other->take();
    auto b = connect();
    ASSERT_EQ(call(b, "LoginKU", {Value::s("10002"), Value::s("pw10002"), Value::s("PC")}), 1);
    auto list = b->take();
    // The icon flag sits in field 3 of each entry: 1 for PC, 0 for WAP, 1 for offline.
    ASSERT_EQ(names(list),
              (Names{"OnKUUp:10002", "OnKUUp:10001", "OnKUUp:10003", "OnOutLineKU:10004"}));
    EXPECT_EQ(list[1].integer(3), 1);
    EXPECT_EQ(list[2].integer(3), 0);
    EXPECT_EQ(list[3].integer(3), 1);

    // Each sender reaches 10002 three ways; the flag must be in field 2 of OnKUMsg and
    // OnHaveNewFile and in field 5 of OnReRequest.
    for (auto [link, number, flag] : {std::tuple{pc, "10001", 1}, {other, "10003", 0}}) {
        SCOPED_TRACE(number);
        call(link, "KUMsg", msg("10002", "x"));
        call(link, "TalkSendFile", {Value::s("10002"), Value::s("p"), Value::i(1)});
        // 10002 asks the sender first, so the sender's ReRequestFriend has a request to answer and
        // reaches 10002 as OnReRequest.
        call(b, "RequestFriend", {Value::s(number), Value::s("")});
        call(link, "ReRequestFriend", {Value::s("10002"), Value::s(""), Value::i(1)});
        auto got = b->take();
        ASSERT_EQ(names(got), (Names{"OnKUMsg:" + std::string(number),
                                     "OnHaveNewFile:" + std::string(number), "OnReRequest:"}));
        EXPECT_EQ(got[0].integer(2), flag);
        EXPECT_EQ(got[1].integer(2), flag);
        EXPECT_EQ(got[2].integer(5), flag);
    }
}

TEST_F(MessengerTest, SecondLoginEndsTheFirstSession) {
    store.addFriend("10002", "10001", "");
    auto b = loggedIn("10002");
    auto first = loggedIn("10001");
    b->take();
    // The second login closes the first link itself; the messenger learns of it only through the
    // disconnected call below.
    auto second = loggedIn("10001");
    EXPECT_TRUE(first->closed());
    EXPECT_FALSE(second->closed());
    messenger.disconnected(first.get());                 // the transport reports the close
    // The watcher sees the second login as one more OnKUUp; the late close of the first link must
    // not report the account as gone.
    EXPECT_EQ(names(b->take()), Names{"OnKUUp:10001"});  // no OnKUDown in between
    EXPECT_TRUE(messenger.isOnline("10001"));
    // Messages to 10001 now go to the second session only.
    EXPECT_EQ(call(b, "KUMsg", msg("10001", "hi")), 1);
    EXPECT_EQ(names(second->take()), Names{"OnKUMsg:10002"});
}

TEST_F(MessengerTest, PlainMessagesCarryTheSessionsOwnAccount) {
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    // Seven bytes including a backslash sequence and an embedded NUL; they must arrive unchanged
    // as Bytes in field 6.
    std::string body("a\\12b\0c", 7);
    EXPECT_EQ(call(a, "KUMsg", msg("10002", body)), 1);
    EXPECT_EQ(call(a, "KUMsgEx", msg("10002", "ex")), 1);
    EXPECT_EQ(call(a, "KUMF", msg("10002", "http://x/MF/1.swf")), 1);
    auto got = b->take();
    ASSERT_EQ(names(got), (Names{"OnKUMsg:10001", "OnKUMsgEx:10001", "OnKUMF:10001"}));
    EXPECT_EQ(got[0].text(1), platform::gbk::fromUtf8("甲"));
    // Field 4 is the group flag, 0 for a direct message.
    EXPECT_EQ(got[0].integer(4), 0);
    EXPECT_EQ(got[0].args.at(6).kind, Value::Kind::Bytes);
    EXPECT_EQ(got[0].text(6), body);

    EXPECT_EQ(call(a, "KUMsg", msg("55555", "nobody")), 0);  // unknown account
    EXPECT_EQ(call(a, "KUMsg", msg("10002", std::string(11300, 'x'))),
              0);  // would not fit a packet
    EXPECT_TRUE(b->take().empty());
}

TEST_F(MessengerTest, GroupMessagesReachTheSendersGroupMembers) {
    const std::string work = platform::gbk::fromUtf8("同事");
    store.addFriend("10001", "10002", "同事");
    store.addFriend("10001", "10003", "同事");
    store.addFriend("10001", "10004", "");
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    auto d = loggedIn("10004");
    // With group 1 the first argument names a group of the sender's own friends; 10002 is filed
    // under it, 10004 is not.
    EXPECT_EQ(call(a, "KUMsg", msg(work, "to the group", 1)), 1);
    auto got = b->take();
    ASSERT_EQ(names(got), Names{"OnKUMsg:10001"});
    EXPECT_EQ(got[0].integer(4), 1);
    // Field 5 of a group message carries the group name.
    EXPECT_EQ(got[0].text(5), work);
    EXPECT_TRUE(d->take().empty());
    // An empty name addresses the friends filed with no group, here only 10004.
    EXPECT_EQ(call(a, "KUMsg", msg("", "default group", 1)), 1);
    EXPECT_EQ(names(d->take()), Names{"OnKUMsg:10001"});
    // A group name with nobody filed under it is refused.
    EXPECT_EQ(call(a, "KUMsg", msg("nobody here", "x", 1)), 0);
    // 10003 was offline: the group message waits for it
    auto c = connect();
    call(c, "LoginKU", {Value::s("10003"), Value::s("pw10003")});
    auto later = c->take();
    // The login gives 10003 its own OnKUUp and then the group message stored while it was offline.
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[1].text(5), work);
}

TEST_F(MessengerTest, OfflineMessagesArriveInOrderAfterLoginAndAreBounded) {
    auto a = loggedIn("10001");
    // Four KUMsg and one KUMsgEx wait for the offline 10002; with the bound of 3 only "3", "4" and
    // "5" survive, in sending order.
    for (const char* body : {"1", "2", "3", "4"})
        EXPECT_EQ(call(a, "KUMsg", msg("10002", body)), 1);
    EXPECT_EQ(call(a, "KUMsgEx", msg("10002", "5")), 1);
    auto b = connect();
    call(b, "LoginKU", {Value::s("10002"), Value::s("pw10002")});
    auto got = b->take();
    ASSERT_EQ(names(got),
              (Names{"OnKUUp:10002", "OnKUMsg:10001", "OnKUMsg:10001", "OnKUMsgEx:10001"}));
    EXPECT_EQ(got[1].text(6), "3");  // limit 3: the oldest were dropped
    EXPECT_EQ(got[3].text(6), "5");
    // Stored messages still carry the sender's nickname.
    EXPECT_EQ(got[1].text(1), platform::gbk::fromUtf8("甲"));
}

TEST_F(MessengerTest, FriendRequestFlow) {
    const std::string group = platform::gbk::fromUtf8("同学");
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    EXPECT_EQ(call(a, "ReRequestFriend", {Value::s("10002"), Value::s(""), Value::i(1)}),
              0);  // nobody asked
    // The group in field 3 of OnRequest is the one the requester asked to file the friend under.
    EXPECT_EQ(call(a, "RequestFriend", {Value::s("10002"), Value::s(group)}), 1);
    auto req = b->take();
    ASSERT_EQ(names(req), Names{"OnRequest:10001"});
    EXPECT_EQ(req[0].text(3), group);
    // Accepting reaches the requester as OnReRequest: accept integer in field 0, the answering
    // account in field 1 and the group in field 4.
    EXPECT_EQ(call(b, "ReRequestFriend", {Value::s("10001"), Value::s(group), Value::i(1)}), 1);
    auto answer = a->take();
    ASSERT_EQ(names(answer), Names{"OnReRequest:"});  // the first element is the accept integer
    EXPECT_EQ(answer[0].integer(0), 1);
    EXPECT_EQ(answer[0].text(1), "10002");
    EXPECT_EQ(answer[0].text(4), group);
    EXPECT_EQ(answer[0].integer(6), 1);
    // Only the requester gains a friend entry.
    ASSERT_EQ(store.friendsOf("10001").size(), 1u);
    EXPECT_TRUE(store.friendsOf("10002").empty());  // one-directional
    EXPECT_EQ(call(b, "ReRequestFriend", {Value::s("10001"), Value::s(group), Value::i(1)}),
              0);  // only once

    // refusal: no friendship
    EXPECT_EQ(call(b, "RequestFriend", {Value::s("10001"), Value::s("")}), 1);
    a->take();
    // A refusal (0) reaches the requester with 0 in field 0 and adds no entry.
    EXPECT_EQ(call(a, "ReRequestFriend", {Value::s("10002"), Value::s(""), Value::i(0)}), 1);
    EXPECT_EQ(b->take().at(0).integer(0), 0);
    EXPECT_TRUE(store.friendsOf("10002").empty());

    // move, delete
    EXPECT_EQ(call(a, "SetFriendZhu", {Value::s("10002"), Value::s("x")}), 1);
    EXPECT_EQ(store.friendsOf("10001").at(0).groupUtf8, "x");
    EXPECT_EQ(call(a, "SetFriendZhu", {Value::s("10002"), Value::s(std::string(20, 'g'))}), 0);
    // DelFriend removes the entry and tells the removed account; a second delete has nothing to
    // remove and answers 0.
    EXPECT_EQ(call(a, "DelFriend", {Value::s("10002"), Value::s("x")}), 1);
    EXPECT_EQ(names(b->take()), Names{"OnDelFriend:10001"});
    EXPECT_TRUE(store.friendsOf("10001").empty());
    EXPECT_EQ(call(a, "DelFriend", {Value::s("10002"), Value::s("x")}), 0);
}

TEST_F(MessengerTest, KillFriendBlocksFurtherRequests) {
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    // The friendship is written straight into the store, so 10002 already holds 10001 when it asks
    // again.
    store.addFriend("10002", "10001", "");
    EXPECT_EQ(call(b, "RequestFriend", {Value::s("10001"), Value::s("")}), 1);
    a->take();
    // KillFriend answers 1 and tells the blocked account with OnKillFriend.
    EXPECT_EQ(call(a, "KillFriend", {Value::s("10002"), Value::s("")}), 1);
    EXPECT_EQ(names(b->take()), Names{"OnKillFriend:10001"});
    // the blocked account's open request went with the block
    EXPECT_TRUE(store.requestsTo("10001").empty());
    // With the request gone, answering it is refused, and the blocked account's new requests are
    // refused without reaching 10001.
    EXPECT_EQ(call(a, "ReRequestFriend", {Value::s("10002"), Value::s(""), Value::i(1)}), 0);
    EXPECT_EQ(call(b, "RequestFriend", {Value::s("10001"), Value::s("")}), 0);
    EXPECT_TRUE(a->take().empty());
    // refused quietly: own and unknown accounts
    EXPECT_EQ(call(a, "RequestFriend", {Value::s("10001"), Value::s("")}), 0);
    EXPECT_EQ(call(a, "RequestFriend", {Value::s("55555"), Value::s("")}), 0);
    EXPECT_EQ(call(a, "KillFriend", {Value::s("10001"), Value::s("")}), 0);
}

TEST_F(MessengerTest, RequestsToAnOfflineAccountArriveWithItsLogin) {
    auto a = loggedIn("10001");
    // 10003 is offline, yet the request is accepted and kept for it.
    EXPECT_EQ(call(a, "RequestFriend", {Value::s("10003"), Value::s("g")}), 1);
    messenger.disconnected(a.get());  // the requester may leave meanwhile
    auto c = connect();
    call(c, "LoginKU", {Value::s("10003"), Value::s("pw10003")});
    auto got = c->take();
    // The stored request follows the own OnKUUp, with the requester's nickname in field 1 and the
    // asked group in field 3.
    ASSERT_EQ(names(got), (Names{"OnKUUp:10003", "OnRequest:10001"}));
    EXPECT_EQ(got[1].text(1), platform::gbk::fromUtf8("甲"));
    EXPECT_EQ(got[1].text(3), "g");
    // Accepting still works with the requester offline, and files 10003 under the group the
    // requester asked for.
    EXPECT_EQ(call(c, "ReRequestFriend", {Value::s("10001"), Value::s("g"), Value::i(1)}), 1);
    ASSERT_EQ(store.friendsOf("10001").size(), 1u);
    EXPECT_EQ(store.friendsOf("10001")[0].groupUtf8, "g");
}

TEST_F(MessengerTest, FileRelayOnlyInsideAnAcceptedOffer) {
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    auto c = loggedIn("10003");
    // Receiver, offered path and one chunk of bytes; the path must match the offer.
    const Args data{Value::s("10002"), Value::s("C:\\f.txt"), Value::b("chunk")};
    EXPECT_EQ(call(a, "TranseFileData", data), 0);  // no offer
    // The offer reaches the receiver with the path in field 3 and the size in field 4.
    EXPECT_EQ(call(a, "TalkSendFile", {Value::s("10002"), Value::s("C:\\f.txt"), Value::i(5)}), 1);
    auto offer = b->take();
    ASSERT_EQ(names(offer), Names{"OnHaveNewFile:10001"});
    EXPECT_EQ(offer[0].text(3), "C:\\f.txt");
    EXPECT_EQ(offer[0].integer(4), 5);
    EXPECT_EQ(call(a, "TranseFileData", data), 0);  // not yet accepted
    EXPECT_EQ(call(c, "RetTalkSendFile", {Value::s("10001"), Value::s("C:\\f.txt"), Value::i(1)}),
              0);  // not the receiver
    // Only the receiver's accept opens the relay; the sender gets OnFileReady with the answer in
    // field 2.
    EXPECT_EQ(call(b, "RetTalkSendFile", {Value::s("10001"), Value::s("C:\\f.txt"), Value::i(1)}),
              1);
    auto ready = a->take();
    ASSERT_EQ(names(ready), Names{"OnFileReady:10002"});
    EXPECT_EQ(ready[0].integer(2), 1);
    EXPECT_EQ(call(a, "TranseFileData", data), 1);
    auto chunk = b->take();
    ASSERT_EQ(names(chunk), Names{"OnFileData:10001"});
    EXPECT_EQ(chunk[0].text(2), "chunk");
    // TranseFileOver tells the receiver and closes the transfer, so the next chunk is refused.
    EXPECT_EQ(call(a, "TranseFileOver", {Value::s("10002"), Value::s("C:\\f.txt"), Value::i(1)}),
              1);
    EXPECT_EQ(names(b->take()), Names{"OnFileOver:10001"});
    EXPECT_EQ(call(a, "TranseFileData", data), 0);  // over

    // the receiver goes away in the middle of a transfer
    call(a, "TalkSendFile", {Value::s("10002"), Value::s("C:\\f.txt"), Value::i(5)});
    call(b, "RetTalkSendFile", {Value::s("10001"), Value::s("C:\\f.txt"), Value::i(1)});
    EXPECT_EQ(call(a, "TranseFileData", data), 1);
    // Losing the receiver ends the running transfer, and chunks are refused from then on.
    messenger.disconnected(b.get());
    EXPECT_EQ(call(a, "TranseFileData", data), 0);
}

TEST_F(MessengerTest, UnfinishedOffersNeverStopFurtherOffersOrARunningTransfer) {
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    auto offer = [&](const std::string& path) {
        return call(a, "TalkSendFile", {Value::s("10002"), Value::s(path), Value::i(5)});
    };
    const Args data{Value::s("10002"), Value::s("running"), Value::b("chunk")};
    // One accepted transfer stays running throughout the loop below.
    ASSERT_EQ(offer("running"), 1);
    call(b, "RetTalkSendFile", {Value::s("10001"), Value::s("running"), Value::i(1)});
    // Offers whose transfers were stopped or that nobody answered pile up.
    for (int k = 0; k < 40; ++k) {
        // Each new offer is accepted, and chunks on the running transfer keep relaying however
        // many offers wait.
        EXPECT_EQ(offer("stopped" + std::to_string(k)), 1) << k;
        EXPECT_EQ(call(a, "TranseFileData", data), 1) << k;
    }
    int offered = 0;
    for (const SentEvent& e : b->take()) offered += e.name == "OnHaveNewFile";
    // The running offer plus the forty new ones.
    EXPECT_EQ(offered, 41);
    // The oldest unused ones made room; the newest can still be answered.
    EXPECT_EQ(call(b, "RetTalkSendFile", {Value::s("10001"), Value::s("stopped0"), Value::i(1)}),
              0);
    // stopped0 can no longer be answered while stopped39 can; the test fixes only that order, not
    // an exact bound.
    EXPECT_EQ(call(b, "RetTalkSendFile", {Value::s("10001"), Value::s("stopped39"), Value::i(1)}),
              1);
}

TEST_F(MessengerTest, CallNegotiation) {
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    auto c = loggedIn("10003");
    // The offer carries the media kind "AV" in field 2 and stays unaccepted until the callee
    // answers.
    EXPECT_EQ(call(a, "KUMedia", {Value::s("10002"), Value::s("AV")}), 1);
    auto offer = b->take();
    ASSERT_EQ(names(offer), Names{"OnMedia:10001"});
    EXPECT_EQ(offer[0].text(2), "AV");
    EXPECT_FALSE(messenger.callAccepted("10001", "10002"));
    EXPECT_EQ(call(c, "REKUMedia", {Value::s("10001"), Value::s("AV"), Value::i(1)}),
              0);  // was not called
    EXPECT_EQ(call(b, "REKUMedia", {Value::s("10001"), Value::s("AV"), Value::i(1)}), 1);
    auto answer = a->take();
    ASSERT_EQ(names(answer), Names{"OnReMedia:10002"});
    EXPECT_EQ(answer[0].text(2), "AV");
    EXPECT_EQ(answer[0].integer(3), 1);
    // callAccepted holds here with the accounts in the other order from the check before the
    // answer.
    EXPECT_TRUE(messenger.callAccepted("10002", "10001"));
    // A logged-in account's address is its link's peer address, the FakeLink default; an offline
    // account has none.
    EXPECT_EQ(messenger.sessionAddress("10001"), 0x7f000001u);
    EXPECT_FALSE(messenger.sessionAddress("10004"));
    // KillMedia reports the end with the kind in field 2; with no call left, a second KillMedia
    // answers 0.
    EXPECT_EQ(call(b, "KillMedia", {Value::s("10001"), Value::s("AV")}), 1);
    auto end = a->take();
    ASSERT_EQ(names(end), Names{"OnKillMedia:10002"});
    EXPECT_EQ(end[0].text(2), "AV");
    EXPECT_FALSE(messenger.callAccepted("10001", "10002"));
    EXPECT_EQ(call(b, "KillMedia", {Value::s("10001"), Value::s("AV")}), 0);
    // a logout ends an accepted call
    call(a, "KUMedia", {Value::s("10002"), Value::s("SOUND")});
    call(b, "REKUMedia", {Value::s("10001"), Value::s("SOUND"), Value::i(1)});
    EXPECT_TRUE(messenger.callAccepted("10001", "10002"));
    // The callee's disconnect ends the accepted call.
    messenger.disconnected(b.get());
    EXPECT_FALSE(messenger.callAccepted("10001", "10002"));
}

// The caller presses the call button twice before any answer: the callee's
// client refuses the second offer as busy while it asks about the first.
TEST_F(MessengerTest, ABusyRefusalOfARepeatedOfferLeavesTheFirstOpen) {
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    const Args offer{Value::s("10002"), Value::s("SOUND")};
    EXPECT_EQ(call(a, "KUMedia", offer), 1);
    EXPECT_EQ(call(a, "KUMedia", offer), 1);
    EXPECT_EQ(names(b->take()), (Names{"OnMedia:10001", "OnMedia:10001"}));
    // The busy refusal answers 1 and reaches the caller, yet an offer stays open, so the accept
    // that follows still succeeds.
    EXPECT_EQ(call(b, "REKUMedia", {Value::s("10001"), Value::s("SOUND"), Value::i(0)}), 1);
    EXPECT_FALSE(messenger.callAccepted("10001", "10002"));
    EXPECT_EQ(call(b, "REKUMedia", {Value::s("10001"), Value::s("SOUND"), Value::i(1)}), 1);
    auto answers = a->take();
    ASSERT_EQ(answers.size(), 2u);
    // The caller sees both answers in order: refusal, then acceptance in field 3.
    EXPECT_EQ(answers[0].integer(3), 0);
    EXPECT_EQ(answers[1].integer(3), 1);
    EXPECT_TRUE(messenger.callAccepted("10001", "10002"));
    // once accepted, a late refusal changes nothing
    EXPECT_EQ(call(b, "REKUMedia", {Value::s("10001"), Value::s("SOUND"), Value::i(0)}), 0);
    EXPECT_TRUE(messenger.callAccepted("10001", "10002"));
}

TEST_F(MessengerTest, ArgumentsOfTheWrongKindOrSizeAreRefused) {
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    const std::string longText(300, 'p');
    // Wrong kinds: an integer number or media kind, a text body. Missing: body, group, answer. Too
    // long: 40- and 20-character groups, 300-character path, 20-character kind. Plus a negative
    // size.
    const std::vector<std::pair<std::string, Args>> cases = {
        {"KUMsg", {Value::i(10002), Value::i(0), Value::b("x")}},
        {"KUMsg", {Value::s("10002"), Value::i(0), Value::s("x")}},
        {"KUMsg", {Value::s("10002"), Value::i(0)}},
        {"KUMsg", {Value::s(std::string(40, 'g')), Value::i(1), Value::b("x")}},
        {"RequestFriend", {Value::s("10002"), Value::s(std::string(20, 'g'))}},
        {"RequestFriend", {Value::s("10002")}},
        {"TalkSendFile", {Value::s("10002"), Value::s(longText), Value::i(1)}},
        {"TalkSendFile", {Value::s("10002"), Value::s("p"), Value::i(-1)}},
        {"KUMedia", {Value::s("10002"), Value::s(std::string(20, 'k'))}},
        {"KUMedia", {Value::s("10002"), Value::i(1)}},
        {"REKUMedia", {Value::s("10002"), Value::s("AV")}},
    };
    for (const auto& [fn, args] : cases) EXPECT_EQ(call(a, fn, args), 0) << fn;
    // No refused case may reach the other account or change the store.
    EXPECT_TRUE(b->take().empty());
    EXPECT_TRUE(store.friendsOf("10001").empty());
}

TEST_F(MessengerTest, OperatorBroadcasts) {
    auto a = loggedIn("10001");
    auto idle = connect();  // not logged in: nothing
    // A public message goes as OnPublicMsg with first text "1000" and the text in field 6; a link
    // that never logged in receives no broadcast.
    messenger.publicMessage("维护通知");
    messenger.newVersion("2.0", "http://127.0.0.1/update");
    auto got = a->take();
    ASSERT_EQ(names(got), (Names{"OnPublicMsg:1000", "OnNewVer:2.0"}));
    EXPECT_EQ(got[0].text(6), platform::gbk::fromUtf8("维护通知"));
    EXPECT_TRUE(idle->take().empty());
    // dropConnection closes the link of the named account.
    messenger.dropConnection("10001");
    EXPECT_TRUE(a->closed());
}

}  // namespace
