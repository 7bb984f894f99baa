// The places where call control, file transfer and emoticons plug in:
// what their events turn into, through a whole session on a stand-in link.
#include <clientcore/calls/CallControl.h>
#include <clientcore/files/FileTransfers.h>
#include <clientcore/session/ClientSession.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <optional>

#include "FakeLink.h"
#include "QtPrinters.h"

using namespace clientcore;

namespace {

// Writes each text as a string, then the optional int last. For example, strings({"31", "a",
// "VIDEO"}, 1) gives three strings followed by the int 1.
XVarArray strings(std::initializer_list<const char*> texts, std::optional<int> last = {}) {
    XVarArray a;
    for (const char* t : texts) a.WriteStr(t);
    if (last) a.WriteInt(*last);
    return a;
}

class FeatureEventsTest : public testing::Test {
protected:
    void SetUp() override {
        settings.set("paths/data", dir.filePath("data"));
        settings.set("timing/loginCompletedDelayMs", "10");
        session = std::make_unique<ClientSession>(
            settings, [s = server] { return std::make_unique<FakeLink>(s); });
        session->start("10001");
        // The handlers are stored only when the link opens, and fire drops events with no handler.
        // Waiting for the LoginKU call makes sure the events below reach the session.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server->callsOf("LoginKU").empty(); }, 5000));
        // The first OnKUUp names the account the session started with. The second, for 31, makes
        // 31 a known friend, which every test here relies on.
        XVarArray me;
        me.WriteStr("10001");
        me.WriteStr("me");
        me.WriteInt(1);
        me.WriteInt(1);
        me.WriteStr("");
        me.WriteInt(1);
        server->fire("OnKUUp", me);
        XVarArray friendUp;
        for (const char* t : {"31", "a"}) friendUp.WriteStr(t);
        friendUp.WriteInt(1);
        friendUp.WriteInt(1);
        friendUp.WriteStr("");
        friendUp.WriteInt(0);
        server->fire("OnKUUp", friendUp);
        // Events are handled after fire returns, so the fixture waits until 31 is in the friend
        // list.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return session->friends()->findAccount("31").has_value(); }, 5000));
    }

    QTemporaryDir dir;
    ClientSettings settings;
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::unique_ptr<ClientSession> session;
};

}  // namespace

TEST_F(FeatureEventsTest, CallAnswersAndHangUpsReachTheCallControl) {
    CallControl& calls = session->calls();
    QSignalSpy answers(&calls, &CallControl::callAnswered);
    QSignalSpy hangUps(&calls, &CallControl::callHungUp);
    QSignalSpy offers(&calls, &CallControl::callOffered);
    // The trailing 1 of OnReMedia becomes the true third argument of callAnswered, and "VIDEO"
    // becomes CallKind::Video.
    server->fire("OnReMedia", strings({"31", "a", "VIDEO"}, 1));
    server->fire("OnKillMedia", strings({"31", "a", "VIDEO"}));
    // The test waits only for the hang-up, which was fired second, and then counts answers. This
    // assumes the events are handled in the order fired.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hangUps.count() == 1; }, 5000));
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers[0][0].toString(), "31");
    EXPECT_EQ(answers[0][1].value<CallKind>(), CallKind::Video);
    EXPECT_TRUE(answers[0][2].toBool());
    EXPECT_EQ(hangUps[0][0].toString(), "31");
    // An answer to no offer of ours leaves the client free: the next request
    // is not answered busy.
    EXPECT_EQ(calls.phase(), CallControl::Phase::Idle);
    // "SOUND" maps to CallKind::Voice. The offer goes out through callOffered and the client makes
    // no REKUMedia call of its own.
    server->fire("OnMedia", strings({"31", "a", "SOUND"}));
    ASSERT_TRUE(offers.wait(5000));
    EXPECT_EQ(offers[0][1].value<CallKind>(), CallKind::Voice);
    EXPECT_TRUE(server->callsOf("REKUMedia").empty());
}

TEST_F(FeatureEventsTest, FileAnswersCarryTheAcceptedFlag) {
    QSignalSpy files(&session->files(), &FileTransfers::fileAnswered);
    // The trailing int 1 arrives as the true third argument of fileAnswered.
    server->fire("OnFileReady", strings({"31", "/tmp/a.txt"}, 1));
    ASSERT_TRUE(files.wait(5000));
    EXPECT_EQ(files[0][0].toString(), "31");
    EXPECT_EQ(files[0][1].toString(), "/tmp/a.txt");
    EXPECT_TRUE(files[0][2].toBool());
}

TEST_F(FeatureEventsTest, EmoticonsShowUnlessDoNotDisturb) {
    QSignalSpy emoticons(session.get(), &ClientSession::emoticonReceived);
    QSignalSpy publics(session.get(), &ClientSession::publicMessage);
    auto emoticon = [](const char* from, const char* url) {
        XVarArray a;
        a.WriteStr(from);
        a.WriteStr("nick");
        a.WriteInt(1);
        a.WriteInt(0);
        a.WriteInt(0);
        a.WriteStr("");
        // The text is written as a byte field of strlen(url) bytes, without a terminating zero.
        a.WriteBytes(url, static_cast<int>(strlen(url)));
        return a;
    };
    // The first emoticon arrives under do-not-disturb and must produce no signal. Checking for
    // exactly one signal after the second relies on in-order handling, so the first has been
    // dropped by then.
    session->setDoNotDisturb(true);
    server->fire("OnKUMF", emoticon("31", "quiet.swf"));
    session->setDoNotDisturb(false);
    server->fire("OnKUMF", emoticon("77", "MF/x.swf"));
    ASSERT_TRUE(emoticons.wait(5000));
    ASSERT_EQ(emoticons.count(), 1);
    // A stranger's emoticon makes them known: the chat is theirs.
    const auto stranger = session->friends()->findAccount("77");
    ASSERT_TRUE(stranger);
    // The signal carries the numeric id of the contact entry created for 77, not the account text.
    EXPECT_EQ(emoticons[0][0].toULongLong(), stranger->id);
    EXPECT_EQ(emoticons[0][1].toString(), "MF/x.swf");

    // OnPublicMsg uses the same argument layout; publicMessage carries the byte field as its first
    // argument.
    server->fire("OnPublicMsg", emoticon("1000", "hello all"));
    ASSERT_TRUE(publics.wait(5000));
    EXPECT_EQ(publics[0][0].toString(), "hello all");
}
