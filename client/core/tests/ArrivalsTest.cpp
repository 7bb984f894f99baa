// What the session keeps and tells about arrivals: unread counts, messages
// waiting over a restart, earlier lines of a new chat window, and desktop
// notifications sent to a session bus of the test's own.
#include <clientcore/chats/ArrivalNotices.h>
#include <clientcore/session/ClientSession.h>
#include <desktopnotify/DesktopNotifier.h>

using desktopnotify::DesktopNotifier;

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "FakeLink.h"
#include "QtPrinters.h"
#include "SessionEvents.h"

using namespace clientcore;

namespace {

// Each test keeps its data in a temporary folder, with the login completion delay cut to 10 ms.
class ArrivalsTest : public testing::Test {
protected:
    void SetUp() override {
        settings.set("paths/data", dir.filePath("data"));
        settings.set("paths/program", dir.filePath("prog"));
        settings.set("timing/loginCompletedDelayMs", "10");
    }
    // A session logged in as 10001 with the friends 22 and 23 online, its
    // history index open.
    void online() {
        // The lambda copies the server pointer now, so each session links to the server that was
        // current when it started.
        session = std::make_unique<ClientSession>(
            settings, [s = server] { return std::make_unique<FakeLink>(s); });
        session->start("10001");
        // Events are fired only after the session has sent LoginKU.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server->callsOf("LoginKU").empty(); }, 5000));
        // The own account's OnKUUp completes the login; the two other accounts come online as
        // friends.
        server->fire("OnKUUp", upEvent("10001", gbk("自己"), "", 3));
        server->fire("OnKUUp", upEvent("22", gbk("小明"), "", 0));
        server->fire("OnKUUp", upEvent("23", gbk("老王"), "", 0));
        // Events are handled asynchronously, so the test waits for the index and for the last
        // friend.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return session->history()->isReady() &&
                       session->friends()->findAccount("23").has_value();
            },
            5000));
    }
    quint64 chatOf(const char* account) { return session->friends()->findAccount(account)->id; }
    // A fresh server keeps the second run from seeing the first run's recorded calls; only what
    // the session stored in the data folder carries over.
    void offline() {
        session.reset();
        server = std::make_shared<FakeServer>();
    }

    QTemporaryDir dir;
    ClientSettings settings;
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::unique_ptr<ClientSession> session;
};

TEST_F(ArrivalsTest, WaitingMessagesAndUnreadCountsSurviveARestart) {
    online();
    // 23's chat is open: its line is logged and indexed at once.
    session->openChat(chatOf("23"));
    server->fire("OnKUMsg", msgEvent("23", gbk("早上好 seen")));
    // 22's chat was never opened: two lines wait for it.
    QSignalSpy unread(session.get(), &ClientSession::unreadChanged);
    server->fire("OnKUMsg", msgEvent("22", gbk("等一下 hello")));
    // Per the later check, this line is shown in three parts: text, face and text.
    server->fire("OnKUMsg", msgEvent("22", gbk("还有\\05{不是图片}")));
    // Each waiting line emits unreadChanged once, and the last signal carries the count 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return unread.count() == 2; }, 5000));
    EXPECT_EQ(unread.last()[1].toInt(), 2);
    EXPECT_EQ(session->unreadTotal(), 2);
    HistoryQuery seen;
    seen.account = "10001";
    seen.text = "seen";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return session->history()->index().search(seen).size() == 1; }, 5000));
    // The arrival time is taken before the restart and compared with the shown line's time later.
    const QDateTime arrival = QDateTime::currentDateTime();
    offline();

    online();
    const quint64 chat22 = chatOf("22");
    // After the restart, the unread counts come back from the same data folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->unreadCount(chat22) == 2; }, 5000));
    EXPECT_EQ(session->pendingList(), QStringList{"22"});

    // A new window of 23 begins with the earlier line.
    QSignalSpy earlier(session.get(), &ClientSession::earlierLines);
    QSignalSpy lines(session.get(), &ClientSession::chatLine);
    session->openChat(chatOf("23"));
    // The earlier line is emitted inside openChat itself, so no wait is needed.
    ASSERT_EQ(earlier.count(), 1);
    const auto before = earlier[0][1].value<QList<ChatLine>>();
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before[0].parts.last().text, "早上好 seen");

    // 22's waiting lines are shown and logged with their arrival time.
    session->openChat(chat22);
    // The two waiting lines are also emitted inside openChat.
    ASSERT_EQ(lines.count(), 2);
    const auto first = lines[0][1].value<ChatLine>();
    EXPECT_EQ(first.parts.last().text, "等一下 hello");
    EXPECT_LE(qAbs(first.time.secsTo(arrival)), 5);
    EXPECT_EQ(lines[1][1].value<ChatLine>().parts.size(), 3);  // text, face, text
    EXPECT_EQ(session->unreadTotal(), 0);
    EXPECT_TRUE(session->history()->index().waiting("10001").empty());
    QFile log(dir.filePath("data/VEVodur/10001/22.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log holds GBK text, with each line ending in CRLF.
    EXPECT_TRUE(log.readAll().contains(gbk("等一下 hello\r\n").c_str()));
    HistoryQuery q;
    q.account = "10001";
    q.text = "等一下";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return session->history()->index().search(q).size() == 1; }, 5000));
}

// Answers the notification service's calls on a test bus and records them.
class RecordingService : public QDBusVirtualObject {
public:
    struct Call {
        QString member;
        QVariantList args;
    };
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // The call is recorded before replying, so the first Notify gets id 1, the second id 2,
        // and so on.
        calls.push_back({message.member(), message.arguments()});
        if (message.member() == QLatin1String("Notify"))
            connection.send(message.createReply(QVariant::fromValue(uint(notifies().size()))));
        else
            connection.send(message.createReply(QVariant(QStringList{"body", "actions"})));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    std::vector<Call> notifies() const {
        std::vector<Call> found;
        for (const Call& c : calls)
            if (c.member == QLatin1String("Notify")) found.push_back(c);
        return found;
    }
    std::vector<Call> calls;
};

TEST_F(ArrivalsTest, NotificationsCarrySenderAndTextAndOpenTheChat) {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess bus;
    // A private bus prints its address as the first output line, which is read next.
    bus.start(daemon, {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QDBusConnection serviceSide = QDBusConnection::connectToBus(address, "service");
    QDBusConnection clientSide = QDBusConnection::connectToBus(address, "client");
    ASSERT_TRUE(serviceSide.isConnected() && clientSide.isConnected());
    RecordingService service;
    ASSERT_TRUE(serviceSide.registerVirtualObject("/org/freedesktop/Notifications", &service));
    // The object path and the service name are both registered on the service side.
    ASSERT_TRUE(serviceSide.registerService("org.freedesktop.Notifications"));

    online();
    DesktopNotifier notifier(clientSide);
    quint64 active = 0;
    ArrivalNotices notices(
        *session, notifier, [&](quint64 chat) { return chat == active; },
        [](quint64) { return QStringLiteral("/icons/x.png"); });
    // Waits until at least n notifications have been recorded.
    const auto notified = [&](std::size_t n) {
        return QTest::qWaitFor([&] { return service.notifies().size() >= n; }, 5000);
    };

    // The text holds a CRLF break, so only the part before it is expected in the body; "<b>" is
    // kept as literal text.
    server->fire("OnKUMsg", msgEvent("22", gbk("你好 <b>\r\n第二行")));
    ASSERT_TRUE(notified(1));
    const QVariantList first = service.notifies()[0].args;
    EXPECT_EQ(first[3].toString(), "小明");      // summary: the sender
    EXPECT_EQ(first[4].toString(), "你好 <b>");  // body: the first line, as plain text
    EXPECT_EQ(first[2].toString(), "file:///icons/x.png");

    // Nothing while the chat's window is active or under do-not-disturb: the
    // next notification that does arrive is 23's.
    QSignalSpy arrived(session.get(), &ClientSession::arrived);
    // A suppressed notification leaves nothing to wait for, so the arrived signal shows that the
    // message was handled.
    active = chatOf("22");
    server->fire("OnKUMsg", msgEvent("22", "while active"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.count() == 1; }, 5000));
    active = 0;
    session->setDoNotDisturb(true);
    server->fire("OnKUMsg", msgEvent("22", "do not disturb"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.count() == 2; }, 5000));
    session->setDoNotDisturb(false);
    server->fire("OnKUMsg", msgEvent("23", "after"));
    ASSERT_TRUE(notified(2));
    // Exactly two notifications, so neither suppressed message produced one.
    EXPECT_EQ(service.notifies().size(), 2u);
    EXPECT_EQ(service.notifies()[1].args[4].toString(), "after");

    // Clicking the first notification opens 22's chat.
    QSignalSpy shown(session.get(), &ClientSession::chatShown);
    // Id 1 is the id the service returned for the first Notify, so this clicks 22's notification.
    serviceSide.send(QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                "org.freedesktop.Notifications", "ActionInvoked")
                     << uint(1) << QStringLiteral("default"));
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown[0][0].toULongLong(), chatOf("22"));

    bus.kill();
    bus.waitForFinished();
}

TEST(DesktopNotifierTest, WithoutAServiceNothingBreaks) {
    // The bus address points to no socket, so the connection fails and notify must do nothing.
    DesktopNotifier notifier(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none"));
    notifier.notify(1, "a", "b", {});
    // The event loop runs once so that any queued reply or error is processed.
    QTest::qWait(1);
    EXPECT_EQ(notifier.shownCount(), 0);
}

}  // namespace

TEST(ArrivalNoticesText, ShowsPicturesAndFacesAsWordsAndOnlyTheFirstLine) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"看这张图{/home/u/RecvPic/a.jpg}好看吗", "看这张图[图片]好看吗"},
        {"哈哈\\12", "哈哈[表情]"},
        {"{not a path} plain", "{not a path} plain"},
        {"  第一行\r\n第二行", "第一行"},
    };
    // Each case covers one rule: a picture path in braces and a backslash face code become
    // bracketed words, braces without a path stay as they are, leading spaces are trimmed, and
    // text after the first CRLF is dropped.
    for (const Case& c : cases)
        EXPECT_EQ(clientcore::ArrivalNotices::firstLine(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.shown))
            << c.text;
}
