// Files sent between two client cores through a real messaging server on a
// free loopback port; dialogs are answered through the questions interface.
#include <clientcore/files/FileTransfers.h>
#include <clientcore/session/ClientSession.h>
#include <gtest/gtest.h>
#include <platform/Gbk.h>
#include <zeviserver/EmbeddedServer.h>

#include <QDirIterator>
#include <QTemporaryDir>

#include "FileTestKit.h"
#include "QtPrinters.h"

using namespace clientcore;

namespace {

// Each wait below may take up to 15 s, since every exchange goes through a real server.
constexpr int kWait = 15000;

// A logged-in client with file transfers; its received folder is in/.
struct FileClient {
    // Each client gets its own data, program and received folders under folder. Separate clients
    // in one test share no files.
    FileClient(const QString& folder, uint16_t port, bool withFiles,
               FileTransferOptions options = {}) {
        ClientSettings settings;
        settings.set("server/port", QString::number(port));
        settings.set("server/tls", "0");  // the plain port
        settings.set("paths/data", folder + "/data");
        settings.set("paths/program", folder + "/prog");
        settings.set("paths/received", folder + "/in");
        settings.set("timing/recoveryWaitMs", "50");
        settings.set("timing/reconnectMs", "60000");
        settings.set("timing/loginCompletedDelayMs", "10");
        settings.set("timing/exitDelayMs", "10");
        // The received folder is created up front, and the save dialog proposes paths inside it.
        QDir().mkpath(folder + "/in");
        inbox = folder + "/in";
        session = std::make_unique<ClientSession>(settings);
        // The spy is made for every client, including one built without file transfers. This lets
        // the tests count the answers that reach a client speaking the protocol by hand.
        fileEvents = std::make_unique<QSignalSpy>(&session->files(), &FileTransfers::fileAnswered);
        // Without files there are no options, no questions and no watch, so watch stays null for
        // such a client.
        if (withFiles) {
            session->files().setOptions(options);
            session->files().setQuestions(&questions);
            watch = std::make_unique<TransferWatch>(&session->files());
        }
    }
    bool login(const QString& account, const QString& password) {
        session->start();
        session->submitLogin({}, account, password);
        // Returns false if the session is not Online within kWait. The first argument of
        // submitLogin is left empty.
        return QTest::qWaitFor([&] { return session->state() == SessionState::Online; }, kWait);
    }
    bool seesOnline(const QString& account) {
        return QTest::qWaitFor(
            [&] {
                const auto f = session->friends()->findAccount(account);
                // False until the friend is both listed and online. An offer to an offline friend
                // is refused.
                return f && f->online;
            },
            kWait);
    }
    FileTransfers& t() { return session->files(); }

    QString inbox;
    TestQuestions questions;
    std::unique_ptr<ClientSession> session;
    std::unique_ptr<QSignalSpy> fileEvents;
    std::unique_ptr<TransferWatch> watch;
};

class FileServerTest : public testing::Test {
protected:
    void SetUp() override {
        zeviserver::ServerOptions options;
        // Port 0 lets the server pick a free port, and clients read the chosen one from
        // server->port().
        options.port = 0;
        options.fastPasswordHashing = true;
        server = std::make_unique<zeviserver::EmbeddedServer>(options);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        // Only Alice and Bob become friends, in both directions. Mallory stays a stranger to Bob.
        for (auto [n, p, nick] : {std::tuple{"10001", "pa", "Alice"},
                                  {"10002", "pb", "Bob"},
                                  {"10003", "pm", "Mallory"}})
            ASSERT_TRUE(server->createAccount(n, p, nick));
        ASSERT_TRUE(server->addFriend("10001", "10002", ""));
        ASSERT_TRUE(server->addFriend("10002", "10001", ""));
    }
    // Alice (the sender, at level aliceLevel) and Bob, each seeing the other online.
    void pair(int aliceLevel, FileTransferOptions bobOptions = {}) {
        // pair builds both clients and waits until each sees the other online. Otherwise the first
        // offer could meet an offline friend.
        ASSERT_TRUE(server->setPoints("10001", aliceLevel));
        alice = std::make_unique<FileClient>(dir.filePath("alice"), server->port(), true);
        bob = std::make_unique<FileClient>(dir.filePath("bob"), server->port(), true, bobOptions);
        ASSERT_TRUE(alice->login("10001", "pa"));
        ASSERT_TRUE(bob->login("10002", "pb"));
        ASSERT_TRUE(alice->seesOnline("10002"));
        ASSERT_TRUE(bob->seesOnline("10001"));
    }
    QString sourceFile(const QString& name, qint64 size) {
        const QString path = dir.filePath(name);
        // The data comes from patternBytes with the default seed, so receivers can compare against
        // patternBytes(size) or a prefix of it.
        EXPECT_TRUE(writeFile(path, patternBytes(size)));
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<zeviserver::EmbeddedServer> server;
    std::unique_ptr<FileClient> alice, bob;
};

}  // namespace

TEST_F(FileServerTest, AFileArrivesWholeWithFullProgressOnBothSides) {
    pair(7);
    // At 5120-byte chunks, 300 * 1024 + 17 = 307217 bytes is 60 full chunks (307200) plus a last
    // chunk of 17 bytes, so an uneven end is covered.
    const qint64 size = 300 * 1024 + 17;
    const QString source = sourceFile("report.pdf", size);
    ASSERT_TRUE(alice->t().offer("10002", source));
    ASSERT_TRUE(bob->watch->waitStatus(FileSide::Receive, "report.pdf\r\n接收完毕", kWait));
    ASSERT_TRUE(alice->watch->waitStatus(FileSide::Send, "report.pdf\r\n传输完毕", kWait));
    EXPECT_EQ(bob->questions.titles, QStringList{"选取接收来自:Alice 的文件"});
    const QString target = bob->inbox + "/report.pdf";
    EXPECT_EQ(bob->questions.proposals, QStringList{target});
    EXPECT_EQ(readFile(target), readFile(source));
    // Data is written to the .part file and turned into the target only when complete, so no .part
    // is left.
    EXPECT_FALSE(QFile::exists(target + ".part"));
    // A peak of (size, size) shows that the last progress report counted every byte.
    EXPECT_EQ(alice->watch->peak(FileSide::Send), std::make_pair(size, size));
    EXPECT_EQ(bob->watch->peak(FileSide::Receive), std::make_pair(size, size));
    ASSERT_EQ(bob->watch->received.count(), 1);
    EXPECT_EQ(bob->watch->received[0][1].toString(), target);

    // And the other way, a file named with Windows separators as any peer may send.
    bob->questions.file = [&](const QString&) { return sourceFile("back.txt", 999); };
    // Bob's file dialog now answers with a fresh 999-byte file, so sendFileClicked offers it to
    // Alice without another step.
    bob->t().sendFileClicked("10001");
    ASSERT_TRUE(alice->watch->waitStatus(FileSide::Receive, "back.txt\r\n接收完毕", kWait));
    EXPECT_EQ(readFile(alice->inbox + "/back.txt"), patternBytes(999));
}

TEST_F(FileServerTest, ARefusalIsShownToTheSender) {
    pair(7);
    // An empty path from the save dialog counts as the user cancelling. The sender's notice then
    // names the receiver's nickname.
    bob->questions.save = [](const QString&, const QString&) { return QString(); };
    ASSERT_TRUE(alice->t().offer("10002", sourceFile("no.bin", 100)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->watch->notice.count() == 1; }, kWait));
    EXPECT_EQ(alice->watch->notices(), QStringList{"Bob拒绝接收文件"});
    // A refused offer starts no send.
    EXPECT_EQ(alice->t().runningSends(), 0u);
}

TEST_F(FileServerTest, DoNotDisturbRefusesWithoutADialog) {
    pair(7);
    bob->session->setDoNotDisturb(true);
    ASSERT_TRUE(alice->t().offer("10002", sourceFile("quiet.bin", 100)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->watch->notice.count() == 1; }, kWait));
    EXPECT_EQ(alice->watch->notices(), QStringList{"Bob拒绝接收文件"});
    // Under do-not-disturb the save dialog is never asked. The empty inbox shows that not even a
    // .part file was made.
    EXPECT_EQ(bob->questions.saveAsked, 0);
    EXPECT_TRUE(QDir(bob->inbox).isEmpty());
}

TEST_F(FileServerTest, TheReceiverLoggingOutStopsTheSender) {
    // 400 KiB is 80 chunks of 5120 bytes, roughly 8 s at 100 ms each, so the transfer is still
    // running when Bob exits.
    pair(5);  // paced: 100 ms per chunk
    ASSERT_TRUE(alice->t().offer("10002", sourceFile("long.bin", 400 * 1024)));
    // Waiting for the first received bytes makes sure the exit interrupts a transfer in progress
    // rather than an offer.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bob->watch->peak(FileSide::Receive).first > 0; }, kWait));
    bob->session->exit();
    ASSERT_TRUE(alice->watch->waitStatus(FileSide::Send, "long.bin\r\n对方断线而中止", kWait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alice->t().runningSends() == 0; }, kWait));
}

TEST_F(FileServerTest, StopOnTheSenderEndsTheReceiveByTimeOutKeepingThePart) {
    FileTransferOptions quick;
    // Bob's receive ends about 800 ms after the last data arrives. The check runs every 50 ms.
    quick.receiveTimeoutMs = 800;
    quick.watchIntervalMs = 50;
    pair(5, quick);
    const qint64 size = 400 * 1024;
    ASSERT_TRUE(alice->t().offer("10002", sourceFile("big.iso", size)));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bob->watch->peak(FileSide::Receive).first > 0; }, kWait));
    alice->t().stopSend("10002");
    ASSERT_TRUE(alice->watch->waitStatus(FileSide::Send, "big.iso\r\n中止发送", kWait));
    const QStringList sent = alice->watch->statuses(FileSide::Send);
    // Both send statuses must appear. On failure the whole list is printed.
    EXPECT_TRUE(sent.contains("big.iso\r\n中停传输")) << sent.join("|").toStdString();
    ASSERT_TRUE(bob->watch->waitStatus(FileSide::Receive, "big.iso\r\n超时接收完毕", kWait));
    const QString target = bob->inbox + "/big.iso";
    // A receive ended by the timeout leaves no final file. Its .part holds a strict prefix of the
    // source, checked byte for byte.
    EXPECT_FALSE(QFile::exists(target));
    const QByteArray part = readFile(target + ".part");
    EXPECT_GT(part.size(), 0);
    EXPECT_LT(part.size(), size);
    EXPECT_EQ(part, patternBytes(size).left(part.size()));
    // received is signalled only for a complete file.
    EXPECT_EQ(bob->watch->received.count(), 0);
}

TEST_F(FileServerTest, ALostConnectionEndsBothSides) {
    pair(5);
    const qint64 size = 400 * 1024;
    ASSERT_TRUE(alice->t().offer("10002", sourceFile("net.bin", size)));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bob->watch->peak(FileSide::Receive).first > 0; }, kWait));
    // Stopping the server drops both clients' connections in the middle of the transfer.
    server->stop();
    ASSERT_TRUE(bob->watch->waitStatus(FileSide::Receive, "net.bin\r\n连接断开,接收中止", kWait));
    EXPECT_EQ(bob->t().runningReceives(), 0u);
    const QByteArray part = readFile(bob->inbox + "/net.bin.part");
    EXPECT_GT(part.size(), 0);
    EXPECT_EQ(part, patternBytes(size).left(part.size()));
    // The send stops too (a chunk in flight at the latest after the engine's call limit).
    ASSERT_TRUE(alice->watch->waitStatus(FileSide::Send, "net.bin\r\n中止发送", kWait));
}

TEST_F(FileServerTest, AHostilePeerCannotWriteOutsideTheChosenFolder) {
    // Mallory speaks the protocol directly: offers, then data, no file transfer of her own.
    ASSERT_TRUE(server->setPoints("10001", 7));
    bob = std::make_unique<FileClient>(dir.filePath("bob"), server->port(), true);
    // Mallory's client has no file transfers of its own, so offers and chunks are sent by hand
    // through the session's raw calls.
    FileClient mallory(dir.filePath("mallory"), server->port(), false);
    ASSERT_TRUE(bob->login("10002", "pb"));
    ASSERT_TRUE(mallory.login("10003", "pm"));
    // The control-character name is split into two literals because a hex escape takes every
    // following hex digit. "\x01c" would be the single character 0x1c instead of 0x01 followed by
    // 'c'.
    const std::string names[] = {"../../x", "/etc/passwd",
                                 "a\r\nb\x01"
                                 "c",
                                 "..\\..\\..\\y.txt", ".."};
    for (const std::string& name : names) {
        XVarArray offer;
        offer.WriteStr("10002");
        offer.WriteStr(name);
        // The announced size of 4 matches the 4 bytes of "evil", so one chunk completes each file.
        offer.WriteInt(4);
        ASSERT_TRUE(mallory.session->queueServerCall("TalkSendFile", offer));
    }
    // Each offer is answered; the stranger's name titles the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mallory.fileEvents->count() == 5; }, kWait));
    EXPECT_EQ(bob->questions.titles.value(0), "选取接收来自:Mallory 的文件");
    // Every proposed path lies directly in Bob's received folder, whatever the offered name said.
    for (const QString& proposed : bob->questions.proposals)
        EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(bob->inbox).absoluteFilePath())
            << proposed.toStdString();
    for (const std::string& name : names) {
        XVarArray chunk;
        chunk.WriteStr("10002");
        chunk.WriteStr(name);
        chunk.WriteBytes("evil", 4);
        XVarArray result;
        // The chunks are sent only after all five offers were answered, so each one finds an
        // accepted receive.
        ASSERT_TRUE(mallory.session->callServerNow("TranseFileData", chunk, &result));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->watch->received.count() == 5; }, kWait));
    // Every file is directly in the received folder, under a plain name.
    QStringList written;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = QDir(dir.path()).relativeFilePath(it.next());
        // Bob's data folder and everything of Mallory's are left out. What remains is what the
        // received names produced.
        if (!f.startsWith("bob/data") && !f.startsWith("mallory/")) written << f;
    }
    written.sort();
    // Each name keeps only its plain last part: "../../x" gives x, "/etc/passwd" gives passwd, the
    // control characters drop out of abc, and the backslash path gives y.txt. A bare ".." has
    // nothing left and gets the fallback name.
    EXPECT_EQ(written, (QStringList{"bob/in/abc", "bob/in/passwd", "bob/in/x", "bob/in/y.txt",
                                    "bob/in/接收的文件"}));
    EXPECT_EQ(readFile(bob->inbox + "/passwd"), "evil");
}

TEST_F(FileServerTest, AnEmptyOfferGetsNoAnswer) {
    ASSERT_TRUE(server->setPoints("10001", 7));
    bob = std::make_unique<FileClient>(dir.filePath("bob"), server->port(), true);
    FileClient mallory(dir.filePath("mallory"), server->port(), false);
    ASSERT_TRUE(bob->login("10002", "pb"));
    ASSERT_TRUE(mallory.login("10003", "pm"));
    // A size of 0 is announced first, then a real offer of 3 bytes.
    for (auto [name, size] : {std::pair{"empty.txt", 0}, {"after.txt", 3}}) {
        XVarArray offer;
        offer.WriteStr("10002");
        offer.WriteStr(name);
        offer.WriteInt(size);
        ASSERT_TRUE(mallory.session->queueServerCall("TalkSendFile", offer));
    }
    // The second offer's answer comes after whatever the first one caused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mallory.fileEvents->count() >= 1; }, kWait));
    ASSERT_EQ(mallory.fileEvents->count(), 1);
    EXPECT_EQ((*mallory.fileEvents)[0][1].toString(), "after.txt");
    // Only after.txt reached the save dialog. The empty offer asked nothing.
    EXPECT_EQ(bob->questions.saveAsked, 1);
}
