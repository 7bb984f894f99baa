// Messages stay on the server until the receiver's later traffic shows that
// its connection took them; a connection that dies first gets them again
// with the next login.
#include <gtest/gtest.h>

#include "MessengerFixture.h"
#include "platform/Gbk.h"

using namespace zeviserver;
using zeviserver::test::FakeLink;
using zeviserver::test::MessengerTest;
using zeviserver::test::Names;
using zeviserver::test::SentEvent;

namespace {

class DeliveryTest : public MessengerTest {
protected:
    // Bodies of the messages a fresh login of the account receives.
    std::vector<std::string> nextLogin(const std::string& number,
                                       std::shared_ptr<FakeLink>* keep = nullptr) {
        auto link = connect();
        EXPECT_EQ(call(link, "LoginKU", {Value::s(number), Value::s("pw" + number)}), 1);
        std::vector<std::string> bodies;
        for (auto& e : link->take())
            if (e.name != "OnKUUp" && e.name != "OnOutLineKU") bodies.push_back(e.text(6));
        if (keep)
            *keep = link;
        else
            messenger.disconnected(link.get());
        return bodies;
    }
    using Bodies = std::vector<std::string>;
};

TEST_F(DeliveryTest, OfflineMessagesLeaveOnlyWhenAcknowledgedAndFollowedByACall) {
    struct Case {
        const char* what;
        bool acknowledged, laterCall;
        bool keptAfterward;
    };
    for (const Case& c : {Case{"the client never read", false, false, true},
                          Case{"acknowledged, then the connection died", true, false, true},
                          Case{"called before its system took the bytes", false, true, true},
                          Case{"took them and called again", true, true, false}}) {
        SCOPED_TRACE(c.what);
        auto a = loggedIn("10001");
        EXPECT_EQ(call(a, "KUMsg", msg("10002", "1")), 1);
        EXPECT_EQ(call(a, "KUMsgEx", msg("10002", "2")), 1);
        std::shared_ptr<FakeLink> b;
        EXPECT_EQ(nextLogin("10002", &b), (Bodies{"1", "2"}));
        if (c.acknowledged) b->acknowledgeAll();
        if (c.laterCall) {
            EXPECT_EQ(call(b, "H", {Value::i(0)}), 1);
        }
        messenger.disconnected(b.get());
        EXPECT_EQ(nextLogin("10002"), c.keptAfterward ? (Bodies{"1", "2"}) : Bodies{});
        // clean up: take them for good
        nextLogin("10002", &b);
        b->acknowledgeAll();
        call(b, "H", {Value::i(0)});
        messenger.disconnected(b.get());
        messenger.disconnected(a.get());
    }
}

TEST_F(DeliveryTest, OnlineMessagesToAReceiverThatDiesReturnToTheStore) {
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    EXPECT_EQ(call(a, "KUMsg", msg("10002", "seen")), 1);
    b->acknowledgeAll();
    EXPECT_EQ(call(a, "KUMsg", msg("10002", "lost on the way")), 1);
    EXPECT_EQ(b->take().size(), 2u);
    EXPECT_EQ(call(b, "H", {Value::i(0)}), 1);  // confirms only what was acknowledged
    messenger.disconnected(b.get());            // the receiver's process died unnoticed
    EXPECT_EQ(nextLogin("10002"), Bodies{"lost on the way"});
    // a clean exit: "DownNet" confirms what arrived, the rest waits
    b = loggedIn("10002");
    EXPECT_EQ(call(a, "KUMsg", msg("10002", "read")), 1);
    b->acknowledgeAll();
    EXPECT_EQ(call(a, "KUMsg", msg("10002", "after")), 1);
    EXPECT_EQ(call(b, "DownNet", {Value::b("\1")}), 1);
    messenger.disconnected(b.get());
    EXPECT_EQ(nextLogin("10002"), Bodies{"after"});
}

// The copies kept for the receiver give back every field of the message,
// also after earlier confirmed ones were dropped from the session's buffer.
TEST_F(DeliveryTest, ReturnedOnlineMessagesKeepEveryField) {
    const std::string work = platform::gbk::fromUtf8("同事");
    store.addFriend("10001", "10002", "同事");
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(call(a, "KUMsg", msg("10002", std::string(3000, char('a' + k)))), 1);
    b->acknowledgeAll();
    EXPECT_EQ(call(a, "KUMsgEx", msg(work, std::string("rich\0\xff", 6), 1)), 1);
    EXPECT_EQ(call(a, "KUMsg", msg("10002", "plain")), 1);
    // confirms the ten, whose copies leave the buffer while the two stay
    EXPECT_EQ(call(b, "H", {Value::i(0)}), 1);
    const auto online = b->take();
    ASSERT_EQ(online.size(), 12u);
    messenger.disconnected(b.get());

    auto again = connect();
    EXPECT_EQ(call(again, "LoginKU", {Value::s("10002"), Value::s("pw10002")}), 1);
    std::vector<SentEvent> returned;
    for (auto& e : again->take())
        if (e.name != "OnKUUp" && e.name != "OnOutLineKU") returned.push_back(e);
    ASSERT_EQ(returned.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const SentEvent& sent = online[10 + k];
        SCOPED_TRACE(sent.name);
        EXPECT_EQ(returned[k].name, sent.name);
        for (size_t field : {0u, 1u, 5u, 6u}) EXPECT_EQ(returned[k].text(field), sent.text(field));
        for (size_t field : {2u, 4u}) EXPECT_EQ(returned[k].integer(field), sent.integer(field));
    }
    EXPECT_EQ(returned[0].text(6), std::string("rich\0\xff", 6));
    EXPECT_EQ(returned[0].text(5), work);
}

// A busy client's ordinary calls confirm too: the first at once, later ones
// once many messages wait (the keep-alive may be far off).
TEST_F(DeliveryTest, ManyWaitingMessagesAreConfirmedByTheReceiversNextCall) {
    auto a = loggedIn("10001");
    auto b = loggedIn("10002");
    EXPECT_EQ(call(a, "KUMsg", msg("10002", "first")), 1);
    b->acknowledgeAll();
    EXPECT_EQ(call(b, "KUMsg", msg("10001", "reply")), 1);  // confirms "first"
    for (int k = 0; k < 300; ++k) EXPECT_EQ(call(a, "KUMsg", msg("10002", "many")), 1);
    b->acknowledgeAll();
    EXPECT_EQ(call(b, "KUMsg", msg("10001", "reply")), 1);  // confirms the 300
    messenger.disconnected(b.get());
    EXPECT_EQ(nextLogin("10002"), Bodies{});
}

TEST_F(DeliveryTest, AClientNotSubscribedToMessagesKeepsThemStored) {
    auto a = loggedIn("10001");
    EXPECT_EQ(call(a, "KUMsg", msg("10002", "while offline")), 1);
    auto b = connect();
    b->refuse("OnKUMsg");  // subscribes only after its login
    EXPECT_EQ(call(b, "LoginKU", {Value::s("10002"), Value::s("pw10002")}), 1);
    EXPECT_EQ(call(a, "KUMsg", msg("10002", "while online")), 1);
    EXPECT_EQ(names(b->take()), Names{"OnKUUp:10002"});
    b->acknowledgeAll();
    call(b, "H", {Value::i(0)});
    messenger.disconnected(b.get());
    EXPECT_EQ(nextLogin("10002"), (Bodies{"while offline", "while online"}));
}

}  // namespace
