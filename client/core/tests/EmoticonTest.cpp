// Animated emoticons between two client cores through a real messaging
// server whose HTTP side serves the catalogue's movies.
#include <clientcore/chats/Emoticons.h>
#include <clientcore/session/ClientSession.h>
#include <gtest/gtest.h>
#include <platform/Gbk.h>
#include <zeviserver/EmbeddedServer.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "QtPrinters.h"

using namespace clientcore;

namespace {

constexpr int kWait = 10000;
// Folder holding the web files served by the test server, fixed at build time.
const QString kWebRoot = QStringLiteral(ZEVI_WEB_ROOT);

// Returns an empty array when the file cannot be opened.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Joins the text of every part of a chat line.
QString lineText(const ChatLine& line) {
    QString out;
    for (const MessagePart& p : line.parts) out += p.text;
    return out;
}

// A logged-in session with its emoticons; the player only records.
struct Peer {
    // Settings point one session at the test server's plain port and HTTP side, with its own data,
    // program and temp folders. The spies are created before start, so no signal is missed.
    Peer(const QString& folder, const zeviserver::EmbeddedServer& server, const QString& account,
         const QString& password) {
        settings.set("server/port", QString::number(server.port()));
        settings.set("server/tls", "0");  // the plain port
        settings.set("paths/data", folder + "/data");
        settings.set("paths/program", folder + "/prog");
        settings.set("paths/temp", folder + "/tmp");
        QDir().mkpath(folder + "/tmp");
        const QString web = QStringLiteral("http://127.0.0.1:%1").arg(server.httpPort());
        settings.set("web/emoticonCatalogue", web + "/MF/Default.aspx");
        settings.set("web/emoticonBase", web + "/MF/");
        settings.set("timing/loginCompletedDelayMs", "10");
        session = std::make_unique<ClientSession>(settings);
        emoticons = std::make_unique<Emoticons>(session.get());
        // Instead of playing, the player records each path it is given.
        emoticons->setPlayer([this](const QString& path) { playedPaths << path; });
        lines = std::make_unique<QSignalSpy>(session.get(), &ClientSession::chatLine);
        asked = std::make_unique<QSignalSpy>(emoticons.get(), &Emoticons::askToPlay);
        refused = std::make_unique<QSignalSpy>(emoticons.get(), &Emoticons::refused);
        session->start();
        session->submitLogin({}, account, password);
    }
    // Polls the session state until it is online or kWait runs out.
    bool online() {
        return QTest::qWaitFor([&] { return session->state() == SessionState::Online; }, kWait);
    }
    // Polls the friend list until the account appears. Returns its chat ID, or 0 if it never does.
    quint64 chatWith(const QString& account) {
        std::optional<FriendInfo> info;
        if (!QTest::qWaitFor(
                [&] { return (info = session->friends()->findAccount(account)).has_value(); },
                kWait))
            return 0;
        return info ? info->id : 0;
    }
    // Texts of the lines shown in a chat so far.
    QStringList texts(quint64 chat) const {
        QStringList out;
        // Each recorded chatLine call holds the chat ID first and the line second.
        for (const auto& call : *lines)
            if (call[0].toULongLong() == chat) out << lineText(call[1].value<ChatLine>());
        return out;
    }

    ClientSettings settings;
    std::unique_ptr<ClientSession> session;
    std::unique_ptr<Emoticons> emoticons;
    QStringList playedPaths;
    std::unique_ptr<QSignalSpy> lines, asked, refused;
};

// Three accounts with 3, 4 and 2 points. Alice and Carol are each mutual friends of Bob. Only
// Alice and Bob log in during setup.
class EmoticonTest : public testing::Test {
protected:
    void SetUp() override {
        zeviserver::ServerOptions options;
        options.port = 0;
        options.httpPort = 0;
        options.webRoot = kWebRoot.toStdString();
        options.fastPasswordHashing = true;
        server = std::make_unique<zeviserver::EmbeddedServer>(options);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        ASSERT_TRUE(server->createAccount("10001", "pa", "Alice"));
        ASSERT_TRUE(server->createAccount("10002", "pb", "Bob"));
        ASSERT_TRUE(server->createAccount("10003", "pc", "Carol"));
        // Carol's 2 points are too few to send emoticons, as the second test expects.
        server->setPoints("10001", 3);
        server->setPoints("10002", 4);
        server->setPoints("10003", 2);
        // Friendship is added in both directions, so each side finds the other in its list.
        for (auto [a, b] : {std::pair{"10001", "10002"}, {"10003", "10002"}}) {
            ASSERT_TRUE(server->addFriend(a, b, ""));
            ASSERT_TRUE(server->addFriend(b, a, ""));
        }
        alice = std::make_unique<Peer>(dir.filePath("a"), *server, "10001", "pa");
        bob = std::make_unique<Peer>(dir.filePath("b"), *server, "10002", "pb");
        ASSERT_TRUE(alice->online());
        ASSERT_TRUE(bob->online());
        // Each side has its own chat ID for the same conversation.
        aliceToBob = alice->chatWith("10002");
        bobToAlice = bob->chatWith("10001");
        ASSERT_NE(aliceToBob, 0u);
        ASSERT_NE(bobToAlice, 0u);
    }

    QTemporaryDir dir;
    std::unique_ptr<zeviserver::EmbeddedServer> server;
    std::unique_ptr<Peer> alice, bob;
    quint64 aliceToBob = 0, bobToAlice = 0;
};

}  // namespace

TEST_F(EmoticonTest, ClosedChatKeepsEmoticonsUntilOpenedThenOneQuestionPlaysThemInOrder) {
    ASSERT_EQ(alice->emoticons->send(aliceToBob, "smile.swf"), Emoticons::SendResult::Sent);
    // The sender's own copy plays at once and shows as its own line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->playedPaths.size() == 1; }, kWait));
    EXPECT_TRUE(alice->playedPaths[0].endsWith(".swf"));
    // The played file is byte-for-byte the catalogue movie fetched from the server.
    EXPECT_EQ(fileBytes(alice->playedPaths[0]), fileBytes(kWebRoot + "/MF/smile.swf"));
    alice->session->openChat(aliceToBob);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return alice->texts(aliceToBob).contains("魔法表情"); }, kWait));

    ASSERT_EQ(alice->emoticons->send(aliceToBob, "heart.swf"), Emoticons::SendResult::Sent);
    // While Bob's chat is closed, arriving emoticons queue per chat instead of asking.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bob->emoticons->waiting(bobToAlice).size() == 2; }, kWait));
    EXPECT_EQ(bob->asked->count(), 0);  // nobody is asked while the chat is closed
    EXPECT_TRUE(bob->playedPaths.isEmpty());
    EXPECT_TRUE(bob->session->pendingList().contains("10001"));

    // Opening the chat asks once for everything queued. Argument 1 is the question and argument 2
    // the local paths in arrival order. The queue is emptied.
    bob->session->openChat(bobToAlice);
    ASSERT_EQ(bob->asked->count(), 1);
    EXPECT_EQ((*bob->asked)[0][1].toString(), "是否播放来自Alice的魔法表情");
    const QStringList paths = (*bob->asked)[0][2].toStringList();
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(fileBytes(paths[0]), fileBytes(kWebRoot + "/MF/smile.swf"));
    EXPECT_EQ(fileBytes(paths[1]), fileBytes(kWebRoot + "/MF/heart.swf"));
    EXPECT_TRUE(bob->emoticons->waiting(bobToAlice).isEmpty());
    // Playing the answered paths clears Alice from the pending list and shows one line per
    // emoticon.
    bob->emoticons->play(paths);  // the answer Yes
    EXPECT_EQ(bob->playedPaths, paths);
    EXPECT_FALSE(bob->session->pendingList().contains("10001"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bob->texts(bobToAlice).count("魔法表情") == 2; }, kWait));

    // With the chat open the question comes at once.
    ASSERT_EQ(alice->emoticons->send(aliceToBob, "star.swf"), Emoticons::SendResult::Sent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->asked->count() == 2; }, kWait));
    EXPECT_EQ((*bob->asked)[1][2].toStringList().size(), 1);

    // The conversation log holds the emoticon lines.
    QByteArray logs;
    // Reads every file under Bob's data folder. The log stores its text in GBK.
    for (QDirIterator it(dir.filePath("b/data"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        logs += fileBytes(it.next());
    EXPECT_TRUE(logs.contains(QByteArray::fromStdString(platform::gbk::fromUtf8("魔法表情"))));
}

TEST_F(EmoticonTest, LevelTwoCannotSendAndNothingIsChosenNothingIsSent) {
    auto carol = std::make_unique<Peer>(dir.filePath("c"), *server, "10003", "pc");
    ASSERT_TRUE(carol->online());
    const quint64 carolToBob = carol->chatWith("10002");
    // A refusal also emits refused with the message to show. An empty name returns Nothing and
    // emits no refusal.
    EXPECT_EQ(carol->emoticons->send(carolToBob, "smile.swf"), Emoticons::SendResult::LevelTooLow);
    ASSERT_EQ(carol->refused->count(), 1);
    EXPECT_EQ((*carol->refused)[0][0].toString(), "你的在线点数未达到发魔法表情");
    EXPECT_EQ(alice->emoticons->send(aliceToBob, ""), Emoticons::SendResult::Nothing);
    EXPECT_EQ(alice->refused->count(), 0);
}

TEST_F(EmoticonTest, DoNotDisturbLeavesNoTraceAndOnlyTheConfiguredAddressIsFetched) {
    bob->session->openChat(bobToAlice);
    bob->session->setDoNotDisturb(true);
    ASSERT_EQ(alice->emoticons->send(aliceToBob, "smile.swf"), Emoticons::SendResult::Sent);
    // A plain message after it marks when the emoticon would have arrived.
    ASSERT_EQ(alice->session->send(aliceToBob, {{false, "after"}}),
              ClientSession::SendResult::Sent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->texts(bobToAlice).contains("after"); }, kWait));
    EXPECT_FALSE(bob->texts(bobToAlice).contains("魔法表情"));
    EXPECT_EQ(bob->asked->count(), 0);
    bob->session->setDoNotDisturb(false);

    // Another address is shown as text, never downloaded; a file that is not
    // a movie is downloaded but neither played nor announced.
    const QString foreign =
        QStringLiteral("http://127.0.0.1:%1/index.html").arg(server->httpPort());
    // The raw address goes straight through the session, bypassing the catalogue base.
    ASSERT_TRUE(alice->session->sendEmoticon(aliceToBob, foreign));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->texts(bobToAlice).contains(foreign); }, kWait));
    // The text file comes from the same base, so it is downloaded, but it is never played or asked
    // about.
    ASSERT_EQ(alice->emoticons->send(aliceToBob, "LICENSE.txt"), Emoticons::SendResult::Sent);
    ASSERT_EQ(alice->emoticons->send(aliceToBob, "ghost.swf"), Emoticons::SendResult::Sent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->asked->count() == 1; }, kWait));
    const QStringList paths = (*bob->asked)[0][2].toStringList();
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(fileBytes(paths[0]), fileBytes(kWebRoot + "/MF/ghost.swf"));
    // The sender played smile and ghost, not the text file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->playedPaths.size() == 2; }, kWait));
    for (const QString& path : alice->playedPaths)
        EXPECT_TRUE(path.endsWith(".swf")) << path.toStdString();
}

TEST(EmoticonNamesTest, LocalCopiesKeepOnlyAPlainExtension) {
    // The extension is taken from the last path segment only, with its case kept. Otherwise it
    // falls back to ".swf", as when the only dot is in the host or in an earlier segment.
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/MF/smile.swf", ".swf"},   {"http://h/MF/a.SWF", ".SWF"},
        {"http://h/MF/noext", ".swf"},  // the last "." is in the host: not an extension
        {"http://h/MF/x.y/../../z", ".swf"}, {"nodot", ".swf"},
    };
    for (const auto& [url, ext] : cases) EXPECT_EQ(Emoticons::extensionOf(url), ext) << url;
}
