// The connection keeper on its own against a stand-in connection: login,
// recovery and the recovery thread.
#include <clientcore/link/ConnectionKeeper.h>
#include <gtest/gtest.h>
#include <platform/Gbk.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "FakeLink.h"
#include "QtPrinters.h"

using namespace clientcore;

namespace {

// Threads of this process, as the kernel counts them.
int threadCount() {
    // Counts the entries under /proc/self/task, which holds one entry per thread of the process on
    // Linux. The recovery tests use it to bound how many threads a recovery starts.
    return static_cast<int>(
        QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Builds the own presence for 10001 with nickname "me". points carries the level, so own(3) makes
// keeper->level() return 3.
PresenceRecord own(int level) {
    PresenceRecord r;
    r.number.assign("10001");
    r.nickname.assign("me");
    r.online = 1;
    r.points = level;
    return r;
}

class KeeperTest : public testing::Test {
protected:
    // Keep-alive and reconnect times are short so the waits stay brief. make() is separate so that
    // a test can set recoveryWaitMs before the keeper is built.
    void SetUp() override {
        settings.set("paths/data", dir.filePath("data"));
        settings.set("timing/keepAliveMs", "20");
        settings.set("timing/reconnectMs", "30");
        settings.set("timing/loginCompletedDelayMs", "10");
    }
    void make() {
        paths = std::make_unique<ClientPaths>(settings);
        alerts = std::make_unique<Alerts>(*paths, switches);
        keeper = std::make_unique<ConnectionKeeper>(
            settings, *paths, [s = server] { return std::make_unique<FakeLink>(s); }, table,
            *alerts);
    }
    bool waitCalls(const std::string& name, std::size_t count) {
        return QTest::qWaitFor([&] { return server->callsOf(name).size() >= count; }, 5000);
    }
    bool waitState(SessionState s) {
        return QTest::qWaitFor([&] { return keeper->state() == s; }, 5000);
    }

    QTemporaryDir dir;
    ClientSettings settings;
    SessionSwitches switches;
    EventTable table;
    std::unique_ptr<ClientPaths> paths;
    std::unique_ptr<Alerts> alerts;
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::unique_ptr<ConnectionKeeper> keeper;
};

}  // namespace

TEST_F(KeeperTest, OnlyTheOwnPresenceCompletesTheLoginAndKeepAlivesWaitForIt) {
    make();
    EXPECT_TRUE(table.contains("OnLoginFalse"));
    EXPECT_TRUE(table.contains("OnNewVer"));
    QSignalSpy completed(keeper.get(), &ConnectionKeeper::loginCompleted);
    ASSERT_TRUE(keeper->start("10001"));
    ASSERT_TRUE(waitCalls("LoginKU", 1));
    // Before the login answer nothing but the login may be called.
    EXPECT_FALSE(keeper->queueServerCall("H", XVarArray()));
    PresenceRecord other = own(3);
    other.number.assign("10002");
    EXPECT_FALSE(keeper->acceptOwnPresence(other));
    EXPECT_FALSE(keeper->isLoggedIn());
    EXPECT_TRUE(keeper->acceptOwnPresence(own(3)));
    ASSERT_TRUE(completed.wait(5000));
    EXPECT_EQ(keeper->nickname(), "me");
    // The nickname and level come from the accepted presence, and only then does the keep-alive
    // send H.
    EXPECT_EQ(keeper->level(), 3);
    ASSERT_TRUE(waitCalls("H", 1));  // the keep-alive runs once logged in
}

TEST_F(KeeperTest, ManyLostConnectionsShareOneRecoveryThread) {
    // A long recovery wait: every loss below happens while the first waits.
    settings.set("timing/recoveryWaitMs", "300");
    make();
    QSignalSpy decided(keeper.get(), &ConnectionKeeper::recoveryDecided);
    ASSERT_TRUE(keeper->start("10001"));
    ASSERT_TRUE(waitCalls("LoginKU", 1));
    ASSERT_TRUE(keeper->acceptOwnPresence(own(2)));
    const int before = threadCount();
    // Forty losses, each followed by logging in again on the same link, all fall within the 300 ms
    // recovery wait. The thread count may grow by at most one.
    for (int i = 0; i < 40; ++i) {
        server->loseConnection();
        ASSERT_TRUE(keeper->acceptOwnPresence(own(2)));  // logged in again on the same link
    }
    server->loseConnection();
    EXPECT_LE(threadCount(), before + 1);
    // The recovery still reconnects and logs in again.
    ASSERT_TRUE(decided.wait(5000));
    EXPECT_TRUE(decided[0][0].toBool());
    ASSERT_TRUE(waitCalls("LoginKU", 2));
    // opens of 2 means the recovery made exactly one new connection for all the losses above.
    EXPECT_EQ(server->opens, 2);
    EXPECT_LE(threadCount(), before + 1);

    // A later loss is served by the same thread.
    ASSERT_TRUE(keeper->acceptOwnPresence(own(2)));
    server->loseConnection();
    ASSERT_TRUE(waitCalls("LoginKU", 3));
    EXPECT_LE(threadCount(), before + 1);
}

TEST_F(KeeperTest, ARecoveryAtLevelZeroStaysOffline) {
    settings.set("timing/recoveryWaitMs", "30");
    make();
    QSignalSpy decided(keeper.get(), &ConnectionKeeper::recoveryDecided);
    QSignalSpy boxes(alerts.get(), &Alerts::messageBox);
    ASSERT_TRUE(keeper->start("10001"));
    ASSERT_TRUE(waitCalls("LoginKU", 1));
    // With level 0, the recovery decides false. The client stays Offline without opening a new
    // connection (opens stays 1) and shows one message box with the loss text.
    ASSERT_TRUE(keeper->acceptOwnPresence(own(0)));
    ASSERT_TRUE(waitState(SessionState::Online));
    server->loseConnection();
    ASSERT_TRUE(decided.wait(5000));
    EXPECT_FALSE(decided[0][0].toBool());
    EXPECT_EQ(keeper->state(), SessionState::Offline);
    EXPECT_EQ(server->opens, 1);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes[0][0].toString(), "失去网络连接");
}
