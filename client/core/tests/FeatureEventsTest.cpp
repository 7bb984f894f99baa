// The places where call control, file transfer and emoticons plug in:
// what their events turn into, through a whole session on a stand-in link.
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server->callsOf("LoginKU").empty(); }, 5000));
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
    QSignalSpy media(session.get(), &ClientSession::mediaEvent);
    server->fire("OnReMedia", strings({"31", "a", "VIDEO"}, 1));
    server->fire("OnKillMedia", strings({"31", "a", "VIDEO"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return media.count() == 2; }, 5000));
    EXPECT_EQ(media[0][0].toString(), "OnReMedia");
    EXPECT_EQ(media[0][1].toString(), "31");
    EXPECT_EQ(media[0][3].toString(), "VIDEO");
    EXPECT_EQ(media[0][4].toInt(), 1);
    EXPECT_EQ(media[1][0].toString(), "OnKillMedia");
    EXPECT_EQ(media[1][4].toInt(), 0);
    // The answer made the peer's chat the active call; the call control clears it.
    EXPECT_EQ(session->activeCall(), session->friends()->findAccount("31")->id);
    session->setActiveCall(0);
    server->fire("OnMedia", strings({"31", "a", "SOUND"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return media.count() == 3; }, 5000));
    EXPECT_TRUE(server->callsOf("REKUMedia").empty());
}

TEST_F(FeatureEventsTest, FileAnswersCarryTheAcceptedFlag) {
    QSignalSpy files(session.get(), &ClientSession::fileEvent);
    server->fire("OnFileReady", strings({"31", "/tmp/a.txt"}, 1));
    ASSERT_TRUE(files.wait(5000));
    EXPECT_EQ(files[0][0].toString(), "OnFileReady");
    EXPECT_EQ(files[0][1].toString(), "31");
    EXPECT_EQ(files[0][2].toString(), "/tmp/a.txt");
    EXPECT_EQ(files[0][3].toLongLong(), 1);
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
        a.WriteBytes(url, static_cast<int>(strlen(url)));
        return a;
    };
    session->setDoNotDisturb(true);
    server->fire("OnKUMF", emoticon("31", "quiet.swf"));
    session->setDoNotDisturb(false);
    server->fire("OnKUMF", emoticon("77", "MF/x.swf"));
    ASSERT_TRUE(emoticons.wait(5000));
    ASSERT_EQ(emoticons.count(), 1);
    // A stranger's emoticon makes them known: the chat is theirs.
    const auto stranger = session->friends()->findAccount("77");
    ASSERT_TRUE(stranger);
    EXPECT_EQ(emoticons[0][0].toULongLong(), stranger->id);
    EXPECT_EQ(emoticons[0][1].toString(), "MF/x.swf");

    server->fire("OnPublicMsg", emoticon("1000", "hello all"));
    ASSERT_TRUE(publics.wait(5000));
    EXPECT_EQ(publics[0][0].toString(), "hello all");
}
