// The history index against a fixture of GBK logs: searches compared with a
// plain scan of the logs, filters, logs growing and shrinking outside the
// program, a removed database, and the waiting messages.
#include <clientcore/common/Settings.h>
#include <clientcore/history/ChatHistory.h>
#include <clientcore/history/HistoryIndex.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>

#include <sqlite3.h>

#include <platform/Gbk.h>

#include "QtPrinters.h"

using namespace clientcore;

namespace {

QByteArray gbk(const QString& text) {
    return QByteArray::fromStdString(platform::gbk::fromUtf8(text.toStdString()));
}

QByteArray entry(const QString& name, const QString& time, const QString& body) {
    return gbk(name + QStringLiteral("  ") + time + QStringLiteral(" \r\n") + body +
               QStringLiteral("\r\n"));
}

class HistoryIndexTest : public testing::Test {
protected:
    void SetUp() override {
        QDir(dir.path()).mkpath("VEVodur/10001");
        // Contact 20002: text with faces, a two-line message, a rich entry
        // and an emoticon; over two days (the clock goes back at midnight).
        write("20002", entry("我", "23:58:01", "你好世界 hello World\\12") +
                           entry("小明", "23:59:30", "第一行\r\n第二行 ABC") +
                           entry("我", "00:00:05", "看这张图{/tmp/RecvPic/a.jpg}好看吗") +
                           entry("小明", "00:01:00", "魔法表情"));
        write("30003", entry("老王", "09:00:00", "明天开会 hello again") +
                           entry("我", "09:05:00", "好的 50% done_ok"));
        write("", entry("好友组", "10:00:00", "群里的消息 world"));
        setMtime("20002", QDateTime(QDate(2024, 3, 2), QTime(8, 0)));
        setMtime("30003", QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        setMtime("", QDateTime(QDate(2024, 3, 6), QTime(11, 0)));
        // A stray file that is not a conversation is never read.
        QFile stray(logPath("notes"));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write(entry("x", "01:00:00", "hello stray"));
    }
    QString logPath(const QString& contact) const {
        return dir.filePath("VEVodur/10001/" + contact + ".txt");
    }
    void write(const QString& contact, const QByteArray& bytes, bool append = false) {
        QFile f(logPath(contact));
        ASSERT_TRUE(f.open(append ? QIODevice::Append : QIODevice::WriteOnly));
        f.write(bytes);
    }
    void setMtime(const QString& contact, const QDateTime& when) {
        QFile f(logPath(contact));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    std::unique_ptr<HistoryIndex> openIndex() {
        auto index = std::make_unique<HistoryIndex>(dbPath(), dir.filePath("VEVodur"));
        EXPECT_TRUE(index->open());
        return index;
    }
    QString dbPath() const { return dir.filePath("history.db"); }
    // Every body of the fixture's logs that contains the text, by a plain scan.
    QStringList scan(const QString& text) const {
        QStringList found;
        for (const QString& contact :
             {QStringLiteral("20002"), QStringLiteral("30003"), QString()}) {
            QFile f(logPath(contact));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            for (const LogEntry& e : parseLogEntries(f.readAll()))
                if (e.body.contains(text, Qt::CaseInsensitive)) found << e.body;
        }
        found.sort();
        return found;
    }
    // Every text of the table found as the plain scan finds it.
    void expectSearchesMatchScan(HistoryIndex& index, const char* when) {
        for (const QString& text :
             {QStringLiteral("hello"), QStringLiteral("世界"), QStringLiteral("第二行 A"),
              QStringLiteral("hello again"), QStringLiteral("好的 50"), QStringLiteral("新写的"),
              QStringLiteral("none here")}) {
            HistoryQuery q;
            q.account = "10001";
            q.text = text;
            EXPECT_EQ(bodies(index.search(q)), scan(text)) << text.toStdString() << " " << when;
        }
    }
    static QStringList bodies(const std::vector<HistoryMessage>& hits) {
        QStringList b;
        for (const HistoryMessage& m : hits) b << m.body;
        b.sort();
        return b;
    }
    QTemporaryDir dir;
};

TEST(LogEntries, CutsHeadersBodiesAndTornStarts) {
    const QByteArray log = QByteArray("torn tail of a line\r\n") +
                           entry("A", "12:00:00", "one\r\ntwo") + entry("", "12:00:01", "x");
    const auto entries = parseLogEntries(log, 100);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "A");
    EXPECT_EQ(entries[0].body, "one\r\ntwo");
    EXPECT_EQ(entries[0].offset, 100 + 21);
    EXPECT_EQ(entries[0].end, entries[1].offset);
    EXPECT_EQ(entries[1].name, "");
    EXPECT_EQ(entries[1].secondOfDay, 12 * 3600 + 1);
    EXPECT_EQ(entries[1].end, 100 + log.size());
    // Not headers: a bad hour, one space only, no trailing space.
    for (const char* bad : {"A  25:00:00 \r\n", "A 12:00:00 \r\n", "A  12:00:00\r\n"})
        EXPECT_TRUE(parseLogEntries(bad).empty()) << bad;

    const auto parts =
        partsOfLoggedBody("a\\05{/p/x.jpg}{not a path}", [](int n) { return QString::number(n); });
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[1].kind, MessagePart::Kind::Face);
    EXPECT_EQ(parts[2].kind, MessagePart::Kind::Picture);
    EXPECT_EQ(parts[2].path, "/p/x.jpg");
    EXPECT_EQ(parts[3].text, "{not a path}");
}

TEST_F(HistoryIndexTest, SearchesMatchAPlainScanOfTheLogs) {
    auto index = openIndex();
    EXPECT_EQ(index->catchUp("10001", QStringLiteral("我")), 7);
    // Three characters and more go through the full-text index, shorter
    // texts through the plain scan; both must agree with the logs. With a
    // dense threshold of one, every text is looked for along the time order.
    for (const int dense : {5000, 1}) {
        index->setDenseThreshold(dense);
        for (const QString& text :
             {QStringLiteral("hello"), QStringLiteral("HELLO"), QStringLiteral("世界"),
              QStringLiteral("你好世"), QStringLiteral("第二行 A"), QStringLiteral("好"),
              QStringLiteral("50%"), QStringLiteral("%"), QStringLiteral("_"),
              QStringLiteral("\\12"), QStringLiteral("RecvPic/a"), QStringLiteral("魔法表情"),
              QStringLiteral("\"quoted"), QStringLiteral("o w"), QStringLiteral("none here"),
              QStringLiteral("wo")}) {
            HistoryQuery q;
            q.account = "10001";
            q.text = text;
            EXPECT_EQ(bodies(index->search(q)), scan(text)) << text.toStdString() << " " << dense;
        }
    }
}

TEST_F(HistoryIndexTest, ABulkBuildCutShortResumesWhereItStopped) {
    // Enough files for the build to be stopped after the first one.
    for (int c = 0; c < 6; ++c) {
        QByteArray log;
        for (int i = 0; i < 40; ++i)
            log += entry(i % 2 ? "我" : "友", QTime(9, 0).addSecs(i).toString("HH:mm:ss"),
                         QString("批量 bulk %1-%2").arg(c).arg(i));
        write(QString::number(40000 + c), log);
    }
    {
        auto index = openIndex();
        index->setBulkBytes(1);
        std::atomic_bool cancel{false};
        const qint64 first = index->catchUp(
            "10001", QStringLiteral("我"), [&](qint64 done, qint64) { cancel = done > 0; },
            &cancel);
        EXPECT_GT(first, 0);
        EXPECT_LT(first, 247);
    }
    // Reopened (as after a restart): the rest is read, nothing twice, and
    // the row and text indexes are whole again.
    auto index = openIndex();
    index->setBulkBytes(1);
    const qint64 before = index->messageCount();
    EXPECT_EQ(before + index->catchUp("10001", QStringLiteral("我")), 247);
    EXPECT_EQ(index->messageCount(), 247);
    for (const QString& text : {QStringLiteral("bulk 3-1"), QStringLiteral("批量"),
                                QStringLiteral("hello"), QStringLiteral("k 5-39")}) {
        HistoryQuery q;
        q.account = "10001";
        q.text = text;
        q.limit = 1000;
        QStringList found = scan(text);
        for (int c = 0; c < 6; ++c) {
            QFile f(logPath(QString::number(40000 + c)));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            for (const LogEntry& e : parseLogEntries(f.readAll()))
                if (e.body.contains(text, Qt::CaseInsensitive)) found << e.body;
        }
        found.sort();
        EXPECT_EQ(bodies(index->search(q)), found) << text.toStdString();
    }
    HistoryQuery mine;
    mine.account = "10001";
    mine.contact = QStringLiteral("40002");
    mine.limit = 100;
    const auto own = index->search(mine);
    ASSERT_EQ(own.size(), 40u);
    EXPECT_EQ(std::count_if(own.begin(), own.end(), [](auto& m) { return m.outgoing; }), 20);
}

TEST_F(HistoryIndexTest, ResultsComeNewestFirstInPages) {
    auto index = openIndex();
    index->catchUp("10001", QStringLiteral("我"));
    // The logs were read file by file, so row order is not time order.
    for (const QString& text : {QString(), QStringLiteral("hello"), QStringLiteral("o")}) {
        for (const int dense : {5000, 1}) {
            index->setDenseThreshold(dense);
            HistoryQuery q;
            q.account = "10001";
            q.text = text;
            const auto all = index->search(q);
            ASSERT_GE(all.size(), 2u) << text.toStdString();
            for (std::size_t i = 1; i < all.size(); ++i)
                EXPECT_GE(all[i - 1].time, all[i].time) << text.toStdString();
            // Pages of two, each after the last result of the one before.
            std::vector<qint64> paged;
            q.limit = 2;
            for (int page = 0; page < 10; ++page) {
                const auto hits = index->search(q);
                for (const HistoryMessage& m : hits) paged.push_back(m.id);
                if (hits.size() < 2) break;
                q.beforeTime = hits.back().time;
                q.beforeId = hits.back().id;
            }
            std::vector<qint64> ids;
            for (const HistoryMessage& m : all) ids.push_back(m.id);
            EXPECT_EQ(paged, ids) << text.toStdString() << " " << dense;
        }
    }
}

TEST_F(HistoryIndexTest, FiltersDatesDirectionAndKinds) {
    auto index = openIndex();
    index->catchUp("10001", QStringLiteral("我"));
    HistoryQuery q;
    q.account = "10001";
    q.text = "hello";
    q.contact = QStringLiteral("30003");
    auto hits = index->search(q);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, "老王");
    EXPECT_FALSE(hits[0].outgoing);
    EXPECT_EQ(hits[0].time, QDateTime(QDate(2024, 3, 5), QTime(9, 0)));

    // Dates come back from the file's time over midnight.
    q = {};
    q.account = "10001";
    q.contact = QStringLiteral("20002");
    hits = index->search(q);
    ASSERT_EQ(hits.size(), 4u);  // newest first
    EXPECT_EQ(hits[0].kind, LogKind::Emoticon);
    EXPECT_EQ(hits[1].kind, LogKind::Rich);
    EXPECT_TRUE(hits[1].outgoing);
    EXPECT_EQ(hits[1].time, QDateTime(QDate(2024, 3, 2), QTime(0, 0, 5)));
    EXPECT_EQ(hits[3].time, QDateTime(QDate(2024, 3, 1), QTime(23, 58, 1)));

    q.contact.reset();
    q.text = "world";
    q.from = QDateTime(QDate(2024, 3, 6), QTime(0, 0));
    EXPECT_EQ(bodies(index->search(q)), QStringList{"群里的消息 world"});
    q.from = {};
    q.to = QDateTime(QDate(2024, 3, 2), QTime(0, 0));
    EXPECT_EQ(bodies(index->search(q)), QStringList{"你好世界 hello World\\12"});
    // Another account sees nothing of these logs.
    q = {};
    q.account = "10002";
    EXPECT_TRUE(index->search(q).empty());

    const auto recent = index->recent("10001", "20002", 2);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[1].body, "魔法表情");
    const auto near = index->around(recent[0].id, 1, 5);
    ASSERT_EQ(near.size(), 3u);
    EXPECT_EQ(near[1].id, recent[0].id);
}

TEST_F(HistoryIndexTest, PicksUpLogsChangedOutsideAndRebuildsWhenRemoved) {
    auto index = openIndex();
    ASSERT_EQ(index->catchUp("10001", {}), 7);
    EXPECT_EQ(index->catchUp("10001", {}), 0);  // nothing new: nothing read twice

    write("30003", entry("老王", "11:00:00", "appended outside 外面追加"), true);
    EXPECT_EQ(index->catchUp("10001", {}), 1);
    HistoryQuery q;
    q.account = "10001";
    q.text = "外面追加";
    EXPECT_EQ(index->search(q).size(), 1u);

    // A logged message when the file grew outside is left to the next catch-up.
    QFile f(logPath("30003"));
    const qint64 size = f.size();
    write("30003", entry("老王", "11:01:00", "second outside"), true);
    const QByteArray mine = entry("我", "11:02:00", "mine logged");
    write("30003", mine, true);
    HistoryMessage m;
    m.body = "mine logged";
    EXPECT_FALSE(index->addLogged("10001", "30003", f.size() - mine.size(), f.size(), m));
    EXPECT_EQ(index->catchUp("10001", {}), 2);
    EXPECT_GT(f.size(), size);
    // In step with the file, a logged message goes in at once.
    write("30003", entry("我", "11:03:00", "in step"), true);
    m.body = "in step";
    EXPECT_TRUE(index->addLogged(
        "10001", "30003", f.size() - entry("我", "11:03:00", "in step").size(), f.size(), m));
    EXPECT_EQ(index->catchUp("10001", {}), 0);
    EXPECT_EQ(index->messageCount(), 11);

    // A file replaced by a shorter one is read again from its start.
    write("30003", entry("老王", "12:00:00", "fresh file"));
    EXPECT_EQ(index->catchUp("10001", {}), 1);
    EXPECT_EQ(index->messageCount(), 6);
    q.text = "hello again";
    EXPECT_TRUE(index->search(q).empty());

    // The database removed while running: built again from the logs.
    ASSERT_TRUE(QFile::remove(dbPath()));
    EXPECT_TRUE(index->reopenIfRemoved());
    EXPECT_EQ(index->messageCount(), 0);
    EXPECT_EQ(index->catchUp("10001", {}), 6);
    q.text = "fresh";
    EXPECT_EQ(index->search(q).size(), 1u);
    EXPECT_FALSE(index->reopenIfRemoved());
}

TEST_F(HistoryIndexTest, TheTextFileCatchesUpWithTheRows) {
    {
        auto index = openIndex();
        ASSERT_EQ(index->catchUp("10001", {}), 7);
    }
    {
        // Rows stored, their texts not (a build cut short before the
        // text file's last commit).
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.filePath("history-text.db")), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "INSERT INTO text_index(text_index) VALUES('delete-all');"
                               "UPDATE meta SET value='0' WHERE key='indexed_to'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    auto index = openIndex();
    EXPECT_EQ(index->textPath(), dir.filePath("history-text.db"));
    EXPECT_EQ(index->catchUp("10001", {}), 0);
    expectSearchesMatchScan(*index, "after a cut-short build");

    // The text file removed while running: made again and filled from the
    // rows, also when a message is logged before the next catch-up.
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(index->textPath() + suffix);
    EXPECT_TRUE(index->reopenIfRemoved());
    const QByteArray line = entry("我", "09:10:00", "新写的 hello");
    const qint64 at = QFileInfo(logPath("30003")).size();
    write("30003", line, true);
    HistoryMessage m;
    m.body = "新写的 hello";
    EXPECT_TRUE(index->addLogged("10001", "30003", at, at + line.size(), m));
    expectSearchesMatchScan(*index, "after the text file was removed");
    EXPECT_EQ(index->catchUp("10001", {}), 0);
    EXPECT_FALSE(index->reopenIfRemoved());

    // The message database removed: the texts of its rows are void, not
    // matched to the new rows (here with other ids, as a log is shorter).
    write("20002", entry("小明", "08:00:00", "只剩一条"));
    ASSERT_TRUE(QFile::remove(dbPath()));
    EXPECT_TRUE(index->reopenIfRemoved());
    EXPECT_EQ(index->catchUp("10001", {}), 5);
    expectSearchesMatchScan(*index, "after the database was removed");

    // A log replaced by a shorter one: its texts go with its rows.
    write("30003", entry("老王", "12:00:00", "fresh file"));
    EXPECT_EQ(index->catchUp("10001", {}), 1);
    expectSearchesMatchScan(*index, "after a log was replaced");
}

TEST_F(HistoryIndexTest, ReadsALogInChunksAsAWhole) {
    // Longer than many chunks: an entry longer than a chunk, a torn start,
    // three days, then more appended.
    write("50005", QByteArray("torn end of a line\r\n") +
                       entry("友", "22:00:00", "第一天 day one") +
                       entry("我", "23:00:00", QString(200, QLatin1Char('x')) + " 长的") +
                       entry("友", "01:00:00", "第二天\r\n两行 day two") +
                       entry("友", "23:30:00", "还是第二天") + entry("友", "00:30:00", "第三天"));
    setMtime("50005", QDateTime(QDate(2024, 4, 2), QTime(9, 0)));
    auto whole = openIndex();
    HistoryIndex chunked(dir.filePath("chunked.db"), dir.filePath("VEVodur"));
    ASSERT_TRUE(chunked.open());
    chunked.setChunkBytes(48);
    const auto all = [](HistoryIndex& index) {
        QStringList rows;
        HistoryQuery q;
        q.account = "10001";
        q.limit = 1000;
        for (const HistoryMessage& m : index.search(q))
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(m.contact, m.name, m.body, m.time.toString(Qt::ISODate))
                        .arg(m.outgoing)
                        .arg(int(m.kind));
        return rows;
    };
    for (int round = 0; round < 2; ++round) {
        const qint64 added = whole->catchUp("10001", QStringLiteral("我"));
        EXPECT_EQ(chunked.catchUp("10001", QStringLiteral("我")), added) << round;
        EXPECT_EQ(added, round == 0 ? 12 : 2);
        EXPECT_EQ(all(chunked), all(*whole)) << round;
        write("50005", entry("我", "08:00:00", "追加的 appended") + entry("友", "08:30:00", "ok"),
              true);
        setMtime("50005", QDateTime(QDate(2024, 4, 2), QTime(9, 0)));
    }
    EXPECT_TRUE(all(chunked).contains("50005|友|第一天 day one|2024-03-31T22:00:00|0|0"));
}

TEST_F(HistoryIndexTest, KeepsWaitingMessagesOverAReopen) {
    {
        auto index = openIndex();
        StoredWaiting w;
        w.account = "10001";
        w.chatKey = "20002";
        w.chatName = "小明";
        w.name = "小明";
        w.time = QDateTime(QDate(2024, 3, 1), QTime(8, 0));
        w.logBody = gbk("等你\r\n");
        const qint64 first = index->addWaiting(w);
        w.chatKey = "讨论组";
        w.isGroup = true;
        index->addWaiting(w);
        index->removeWaiting(first);
    }
    auto index = openIndex();
    const auto waiting = index->waiting("10001");
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].chatKey, "讨论组");
    EXPECT_TRUE(waiting[0].isGroup);
    EXPECT_EQ(waiting[0].logBody, gbk("等你\r\n"));
    EXPECT_EQ(waiting[0].time, QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
    EXPECT_TRUE(index->waiting("10002").empty());
}

TEST_F(HistoryIndexTest, AnUnusableDatabaseIsStartedAgain) {
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a database, only a cache of the logs");
    }
    // The index is only a cache of the logs: a damaged file is replaced.
    HistoryIndex index(dbPath(), dir.filePath("VEVodur"));
    ASSERT_TRUE(index.open());
    EXPECT_EQ(index.catchUp("10001", {}), 7);
}

}  // namespace

namespace {

TEST(ChatHistoryTest, AnIndexRemovedWhileRunningIsRebuiltWhenAMessageIsLogged) {
    QTemporaryDir dir;
    ClientSettings settings;
    settings.set(QStringLiteral("paths/data"), dir.path());
    const ClientPaths paths(settings);
    paths.ensureDataFolders();
    QDir(paths.logFolder()).mkpath("10001");
    const auto append = [&](const QByteArray& bytes) {
        QFile f(paths.logFolder() + "/10001/20002.txt");
        EXPECT_TRUE(f.open(QIODevice::Append));
        const qint64 at = f.size();
        f.write(bytes);
        return at;
    };
    append(entry("小明", "09:00:00", "早就写下的 old line"));
    ChatHistory history(paths);
    QSignalSpy ready(&history, &ChatHistory::ready);
    history.start("10001", QStringLiteral("我"));
    ASSERT_TRUE(ready.wait(5000));
    ASSERT_EQ(history.index().messageCount(), 1);

    ASSERT_TRUE(QFile::remove(ChatHistory::databasePath(paths)));
    const QByteArray line = entry("我", "09:01:00", "删了以后 new line");
    const qint64 at = append(line);
    HistoryMessage m;
    m.name = QStringLiteral("我");
    m.outgoing = true;
    m.time = QDateTime::currentDateTime();
    m.body = QStringLiteral("删了以后 new line");
    history.logged("20002", at, at + line.size(), m);
    // Both the old line (from the log) and the new one are found again.
    HistoryQuery q;
    q.account = "10001";
    q.text = "line";
    EXPECT_TRUE(QTest::qWaitFor([&] { return history.index().search(q).size() == 2; }, 5000));
    EXPECT_TRUE(QFileInfo::exists(ChatHistory::databasePath(paths)));
}

}  // namespace
