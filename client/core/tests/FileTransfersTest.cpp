// File transfers against a stand-in host: file names, the calls each side
// makes, what the windows are told, and the data a receiver must drop.
#include <clientcore/files/FileNames.h>
#include <clientcore/files/FileTransfers.h>
#include <gtest/gtest.h>
#include <platform/Gbk.h>

#include <QDirIterator>
#include <QTemporaryDir>
#include <map>
#include <mutex>

#include "ArgReading.h"
#include "FileTestKit.h"
#include "QtPrinters.h"

using namespace clientcore;

namespace {

// Records the calls; answers "TranseFileData" with dataResult (none: no result).
struct FakeHost : FileTransferHost {
    struct Call {
        std::string name;
        XVarArray args;
    };
    // Guards calls and dataResult against the worker threads FileTransfers may call from. The
    // tests also read calls directly once the work they wait for is done.
    mutable std::mutex mutex;
    std::vector<Call> calls;
    // 1 by default. 0 is the answer that ends a send as if the receiver were gone, and nullopt
    // makes the call fail with no result.
    std::optional<int> dataResult = 1;
    std::map<QString, Contact> contacts;
    QString folder;
    // Atomic so the test can change level and do-not-disturb while FileTransfers reads them
    // through the const overrides.
    std::atomic<int> lev{7};
    std::atomic<bool> dnd{false};

    bool queueServerCall(const std::string& name, const XVarArray& args) override {
        return record(name, args);
    }
    bool callServerNow(const std::string& name, const XVarArray& args, XVarArray* result) override {
        record(name, args);
        // Without a result pointer the call is only recorded. Names other than TranseFileData
        // succeed with an empty result.
        if (!result) return true;
        std::lock_guard lock(mutex);
        if (name == "TranseFileData") {
            if (!dataResult) return false;
            result->WriteInt(*dataResult);
        }
        return true;
    }
    int level() const override { return lev; }
    bool doNotDisturb() const override { return dnd; }
    std::optional<Contact> contact(const QString& account) const override {
        auto it = contacts.find(account);
        if (it == contacts.end()) return std::nullopt;
        return it->second;
    }
    QString receivedFolder() const override { return folder; }
    void afterSender(const std::string&, const std::string&, bool,
                     std::function<void()> then) override {
        // Runs the continuation at once, before returning.
        then();
    }

    bool record(const std::string& name, const XVarArray& args) {
        std::lock_guard lock(mutex);
        calls.push_back({name, args});
        return true;
    }
    std::vector<XVarArray> callsOf(const std::string& name) const {
        std::lock_guard lock(mutex);
        std::vector<XVarArray> out;
        for (const auto& c : calls)
            if (c.name == name) out.push_back(c.args);
        return out;
    }
};

class FileTransfersTest : public testing::Test {
protected:
    void SetUp() override {
        host.folder = dir.filePath("in");
        QDir().mkpath(host.folder);
        // Bob is online and "Off" is offline. 1000 is online, but offers to it are refused with a
        // notice of their own.
        host.contacts["10002"] = {"Bob", true};
        host.contacts["10009"] = {"Off", false};
        host.contacts["1000"] = {"管理员", true};
        FileTransferOptions o;
        // A receive times out after 1 s without data and is checked every 20 ms. endPauseMs is 1,
        // so the end of a send follows almost at once.
        o.receiveTimeoutMs = 1000;
        o.watchIntervalMs = 20;
        o.endPauseMs = 1;
        transfers = std::make_unique<FileTransfers>(host, o);
        transfers->setQuestions(&questions);
        transfers->start();
        watch = std::make_unique<TransferWatch>(transfers.get());
    }
    // An offer from Bob accepted into the received folder.
    QString acceptOffer(const QString& path, qint64 size) {
        // TestQuestions answers the save dialog inside offerReceived, so the last proposal is the
        // accepted target. value() gives an empty path if no dialog was asked.
        transfers->offerReceived("10002", path, size);
        return questions.proposals.value(questions.proposals.size() - 1);
    }
    void data(const std::string& sender, const std::string& path, const QByteArray& bytes) {
        // bytes goes through std::string with its size, so any byte value is passed on.
        transfers->onFileData(sender, path, bytes.toStdString());
    }
    // The names of every file under the temporary folder.
    QStringList allFiles() const {
        QStringList out;
        // Hidden files are listed too, so a leftover .part or dot-name file is not missed.
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(dir.path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    QTemporaryDir dir;
    FakeHost host;
    TestQuestions questions;
    std::unique_ptr<FileTransfers> transfers;
    std::unique_ptr<TransferWatch> watch;
};

}  // namespace

TEST(FileNames, ReceivedNamesBecomePlainNames) {
    // baseName keeps what follows the last '/' or '\\'. safeName also removes control and format
    // characters and leading and trailing spaces and dots, and falls back to a fixed name when
    // nothing is left. For example, ". \x01..x" loses the 0x01, becomes ". ..x", and is trimmed to
    // x. The "\x7f" escape is split from "c.txt" because 'c' is a hex digit.
    const struct {
        QString sent, base, safe;
    } cases[] = {
        {"d:\\docs\\报告.doc", "报告.doc", "报告.doc"},
        {"/home/u/a.tar.gz", "a.tar.gz", "a.tar.gz"},
        {"../../x", "x", "x"},
        {"/etc/passwd", "passwd", "passwd"},
        {"..\\..\\..\\evil.sh", "evil.sh", "evil.sh"},
        {"a\r\nb\x01\x7f"
         "c.txt",
         "a\r\nb\x01\x7f"
         "c.txt",
         "abc.txt"},
        {QString("bad") + QChar(0x202e) + "txt.exe", QString("bad") + QChar(0x202e) + "txt.exe",
         "badtxt.exe"},
        {"..", "..", "接收的文件"},
        {"folder/", "", "接收的文件"},
        {"", "", "接收的文件"},
        {" .bashrc ", " .bashrc ", "bashrc"},
        {". \x01..x", ". \x01..x", "x"},  // dots again once the control character is gone
        {"\x01\x02", "\x01\x02", "接收的文件"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filenames::baseName(c.sent), c.base) << c.sent.toStdString();
        EXPECT_EQ(filenames::safeName(c.sent), c.safe) << c.sent.toStdString();
    }
    const QString longName = QString(150, QChar(0x6587)) + ".txt";  // 450 bytes of UTF-8
    // The cut keeps a prefix of at most 200 bytes. With 3-byte characters that is at most 66 of
    // them (198 bytes).
    const QString cut = filenames::safeName(longName);
    EXPECT_LE(cut.toUtf8().size(), 200);
    EXPECT_TRUE(longName.startsWith(cut));
}

TEST(FileNames, ProgressTextHasTwoDecimals) {
    // 2048 of 8192 bytes is 25.00%. Taking the last argument as milliseconds, 2048 bytes in 2 s is
    // 1024 bytes per second, shown as 1.00k.
    EXPECT_EQ(filenames::progressText("a.bin", 2048, 8192, 2000),
              "a.bin\r\n速度:1.00k/秒\r\n完成25.00%");
}

TEST_F(FileTransfersTest, OfferChecksTheContactTheFileAndItsSize) {
    const QString small = dir.filePath("small.bin");
    ASSERT_TRUE(writeFile(small, "abc"));
    // A sparse file of exactly 2 GiB cannot be described by the 32-bit size.
    const QString huge = dir.filePath("huge.bin");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize extends the file to 2^31 bytes without writing them. That is one byte past the
        // largest signed 32-bit value.
        ASSERT_TRUE(f.resize(qint64(1) << 31));
    }
    const struct {
        QString peer, path, notice;
    } refused[] = {
        {"10009", small, "好友不在线不能发文件"},
        {"55555", small, "好友不在线不能发文件"},
        {"1000", small, "不能给管理员发文件"},
        {"10002", huge, "文件太大,不能发送:只能发送小于2GB的文件"},
        {"10002", dir.filePath("missing.bin"), ""},
    };
    for (const auto& c : refused) {
        // notice is cleared for each case. The missing file is refused with no notice at all.
        watch->notice.clear();
        EXPECT_FALSE(transfers->offer(c.peer, c.path)) << c.peer.toStdString();
        EXPECT_EQ(watch->notices(), c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
    }
    // None of the refusals sent an offer to the server.
    EXPECT_TRUE(host.callsOf("TalkSendFile").empty());

    // "发送文件" asks for the file with its title; the offer carries path and size.
    questions.file = [&](const QString&) { return small; };
    transfers->sendFileClicked("10002");
    EXPECT_EQ(questions.titles, QStringList{"选取要传输的文件"});
    const auto offers = host.callsOf("TalkSendFile");
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(strAt(offers[0], 0), "10002");
    EXPECT_EQ(strAt(offers[0], 1), small.toStdString());
    // The size of the file holding "abc" is 3.
    EXPECT_EQ(intAt(offers[0], 2), 3);
    // A dropped file is confirmed first; cancelling sends nothing.
    questions.confirm = [](const QString&) { return false; };
    // The confirmation returns false, so the offer count stays at the one made above.
    transfers->fileDropped("10002", small);
    EXPECT_EQ(questions.confirms, QStringList{"确定给:Bob发送文件:" + small + "吗?"});
    EXPECT_EQ(host.callsOf("TalkSendFile").size(), 1u);
}

TEST_F(FileTransfersTest, SendsFullChunksThenTheEndAndReportsIt) {
    // Exactly two full chunks: then an empty read and the end, no third data call.
    const QString path = dir.filePath("two.bin");
    // 10240 bytes is exactly two chunks of 5120.
    ASSERT_TRUE(writeFile(path, patternBytes(10240)));
    ASSERT_TRUE(transfers->offer("10002", path));
    transfers->answerReceived("10002", path, true);
    ASSERT_TRUE(watch->waitStatus(FileSide::Send, "two.bin\r\n传输完毕"));
    const auto chunks = host.callsOf("TranseFileData");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(bytesAt(chunks[0], 2).size(), 5120u);
    EXPECT_EQ(bytesAt(chunks[1], 2).size(), 5120u);
    const auto over = host.callsOf("TranseFileOver");
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(intAt(over[0], 2), 1);
    EXPECT_EQ(watch->peak(FileSide::Send), std::make_pair(qint64(10240), qint64(10240)));
    // After the end the bar goes back to 0.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // progress.last() is the most recent progress report. It drops back to 0 only after
            // the send has finished.
            return transfers->runningSends() == 0 && watch->progress.last()[2].toLongLong() == 0;
        },
        5000));

    // The same answer again starts nothing: the offer was answered already.
    transfers->answerReceived("10002", path, true);
    EXPECT_EQ(transfers->runningSends(), 0u);
}

TEST_F(FileTransfersTest, SendEndsWhenTheServerSaysTheReceiverIsGone) {
    const QString path = dir.filePath("g.bin");
    ASSERT_TRUE(writeFile(path, patternBytes(20000)));
    // Every chunk is answered with 0. The first answer ends the send, so only one of the four
    // chunks needed for 20000 bytes goes out, and there is no end call.
    host.dataResult = 0;
    ASSERT_TRUE(transfers->offer("10002", path));
    transfers->answerReceived("10002", path, true);
    ASSERT_TRUE(watch->waitStatus(FileSide::Send, "g.bin\r\n对方断线而中止"));
    EXPECT_EQ(host.callsOf("TranseFileData").size(), 1u);
    EXPECT_TRUE(host.callsOf("TranseFileOver").empty());
}

TEST_F(FileTransfersTest, AnswersForOffersNeverMadeAreIgnoredAndRefusalsShown) {
    // A peer naming a local path this client never offered gets nothing read.
    const QString secret = dir.filePath("secret.txt");
    ASSERT_TRUE(writeFile(secret, "private"));
    // No offer for this path exists yet, so the answer is ignored and the file is never read.
    transfers->answerReceived("10002", secret, true);
    EXPECT_EQ(transfers->runningSends(), 0u);
    EXPECT_TRUE(host.callsOf("TranseFileData").empty());

    ASSERT_TRUE(transfers->offer("10002", secret));
    // After a real offer, a refusal shows a notice naming Bob and starts no send.
    transfers->answerReceived("10002", secret, false);
    EXPECT_EQ(watch->notices(), QStringList{"Bob拒绝接收文件"});
    EXPECT_EQ(watch->notice[0][1].toBool(), true);
    EXPECT_EQ(transfers->runningSends(), 0u);
}

TEST_F(FileTransfersTest, OffersAreAnsweredAsTheUserAndTheSwitchSay) {
    const struct {
        qint64 size;
        bool dnd;
        QString choice;  // "=": the proposed path
        int answers;     // RetTalkSendFile calls
        int accepted;
        int asked;
    } cases[] = {
        {0, false, "=", 0, -1, 0},                   // empty file: no answer at all
        {-5, false, "=", 1, 0, 0},                   // a size that describes no file
        {10, true, "=", 1, 0, 0},                    // do not disturb: refused without a dialog
        {10, false, "", 1, 0, 1},                    // the user cancels
        {10, false, "=", 1, 1, 1},                   // accepted into the received folder
        {10, false, "/nonexistent-dir/x", 1, 0, 1},  // cannot be created
    };
    int n = 0;
    for (const auto& c : cases) {
        // The calls and the dialog count are reset for each case, so the counts below belong to
        // that offer alone.
        host.calls.clear();
        questions.saveAsked = 0;
        host.dnd = c.dnd;
        questions.save = [&](const QString&, const QString& proposed) {
            return c.choice == "=" ? proposed : c.choice;
        };
        // Each case offers a new path, n0.txt to n5.txt. The last case's proposal is therefore the
        // received folder plus the base name n5.txt.
        const QString path = QString("C:\\f\\n%1.txt").arg(n++);
        transfers->offerReceived("10002", path, c.size);
        const auto answers = host.callsOf("RetTalkSendFile");
        ASSERT_EQ(static_cast<int>(answers.size()), c.answers) << c.size;
        EXPECT_EQ(questions.saveAsked, c.asked) << c.size;
        if (c.answers) {
            EXPECT_EQ(strAt(answers[0], 0), "10002");
            EXPECT_EQ(strAt(answers[0], 1), path.toStdString());
            EXPECT_EQ(intAt(answers[0], 2), c.accepted);
        }
    }
    EXPECT_EQ(questions.titles.last(), "选取接收来自:Bob 的文件");
    EXPECT_EQ(questions.proposals.last(), QDir(host.folder).filePath("n5.txt"));
}

TEST_F(FileTransfersTest, OnlyTheAcceptedSenderAndPathWriteAndNeverBeyondTheSize) {
    const std::string path = "C:\\a\\data.bin";
    // The target's .part file exists as soon as the offer is accepted, before any data arrives.
    const QString target = acceptOffer(QString::fromStdString(path), 8);
    const QString part = target + ".part";
    ASSERT_TRUE(QFile::exists(part));
    // Three chunks that must be dropped: another sender; a path never accepted; and 9 bytes
    // against an announced 8.
    data("10003", path, "12345678");            // another sender
    data("10002", "C:\\a\\other.bin", "1234");  // a path never accepted
    data("10002", path, "123456789");           // beyond the announced size
    data("10002", path, "abcd");
    // Chunks are written in order, so once progress reaches 4 the dropped chunks have been
    // handled, and the .part holds only "abcd".
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch->peak(FileSide::Receive).first == 4; }, 5000));
    EXPECT_EQ(readFile(part), "abcd");
    // 4 + 4 bytes reach the announced 8, which completes the file and turns the .part into the
    // target.
    data("10002", path, "efgh");
    ASSERT_TRUE(watch->waitStatus(FileSide::Receive, "data.bin\r\n接收完毕"));
    EXPECT_EQ(readFile(target), "abcdefgh");
    EXPECT_FALSE(QFile::exists(part));
    ASSERT_EQ(watch->received.count(), 1);
    EXPECT_EQ(watch->received[0][1].toString(), target);
    // The dropped chunks created no files anywhere in the folder.
    EXPECT_EQ(allFiles(), QStringList{"in/data.bin"});
}

TEST_F(FileTransfersTest, AReceiveCutShortKeepsItsPartFile) {
    // Ended by the watcher after the time without data.
    const QString a = acceptOffer("/x/slow.bin", 100);
    // Only 10 of the announced 100 bytes arrive. The receive then ends after the 1 s timeout.
    data("10002", "/x/slow.bin", "0123456789");
    ASSERT_TRUE(watch->waitStatus(FileSide::Receive, "slow.bin\r\n超时接收完毕\r\n未收完"));
    EXPECT_EQ(readFile(a + ".part"), "0123456789");
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(transfers->runningReceives(), 0u);

    // Ended by the lost connection; later data for it is dropped.
    const QString b = acceptOffer("/x/cut.bin", 100);
    data("10002", "/x/cut.bin", "0123");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(b + ".part").size() == 4; }, 5000));
    // stopAll ends the receive at once, so nothing is running right after it returns.
    transfers->stopAll();
    EXPECT_EQ(transfers->runningReceives(), 0u);
    ASSERT_TRUE(watch->waitStatus(FileSide::Receive, "cut.bin\r\n连接断开,接收中止"));
    data("10002", "/x/cut.bin", "4567");
    // The writer takes chunks in order: once a later file is whole, the
    // dropped chunk has been handled.
    const QString c = acceptOffer("/x/after.bin", 2);
    data("10002", "/x/after.bin", "ok");
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch->received.count() == 1; }, 5000));
    EXPECT_EQ(readFile(c), "ok");
    // The late "4567" chunk left the .part at its first 4 bytes.
    EXPECT_EQ(readFile(b + ".part"), "0123");
}
