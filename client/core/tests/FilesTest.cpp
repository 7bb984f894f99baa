/*
 * Tests of the client's on-disk formats: the saved account list, its reordering on login, the
 * per-account conversation logs, and the allow-list for received picture names. Each file test
 * works inside a QTemporaryDir, so no test sees files left by another.
 */
#include <clientcore/common/SafeNames.h>
#include <clientcore/history/ConversationLog.h>
#include <clientcore/session/AccountList.h>
#include <gtest/gtest.h>
#include <platform/Gbk.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "QtPrinters.h"

using namespace clientcore;

namespace {

// Returns "<missing>" when the file cannot be opened, so an absent file fails a comparison instead
// of matching an empty expectation.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Logs hold GBK bytes, so expectations are converted from the UTF-8 literals to compare byte for
// byte.
QByteArray gbk(const char* utf8) {
    return QByteArray::fromStdString(platform::gbk::fromUtf8(utf8));
}

}  // namespace

TEST(AccountList, FileLayoutIsCountThenFiftyByteRecords) {
    QTemporaryDir dir;
    const QString path = dir.filePath("LRecord.zk");
    ASSERT_TRUE(accountlist::write(path, {"10001", "20002"}));
    // The count is four bytes, low byte first; each record is 50 bytes with the account at its
    // start and zeros after, so two accounts make 4 + 2 × 50 = 104 bytes.
    QByteArray expected("\x02\x00\x00\x00", 4);
    QByteArray r1(50, '\0'), r2(50, '\0');
    r1.replace(0, 5, "10001");
    r2.replace(0, 5, "20002");
    expected += r1 + r2;
    EXPECT_EQ(readAll(path), expected);
    EXPECT_EQ(accountlist::read(path), (QStringList{"10001", "20002"}));
}

TEST(AccountList, ShortOrMissingFileYieldsWhatWasRead) {
    QTemporaryDir dir;
    EXPECT_TRUE(accountlist::read(dir.filePath("none")).isEmpty());
    const QString path = dir.filePath("short.zk");
    // The header claims three records, but only one whole record and two bytes of a second follow;
    // read keeps the whole one, cut at its first zero byte, and drops the partial one.
    QByteArray data("\x03\x00\x00\x00", 4);
    QByteArray r(50, '\x7f');  // bytes after the terminator are unspecified
    r.replace(0, 4, QByteArray("777\0", 4));
    data += r + QByteArray("99", 2);  // second record cut short
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    EXPECT_EQ(accountlist::read(path), QStringList{"777"});
}

TEST(AccountList, LoginKeepsOneRecordPerAccountMostRecentLast) {
    // The account is taken out wherever it was and appended last, so {1,2,3} with 2 gives {1,3,2};
    // an empty account leaves the list as it was.
    EXPECT_EQ(accountlist::afterLogin({"1", "2", "3"}, "2"), (QStringList{"1", "3", "2"}));
    EXPECT_EQ(accountlist::afterLogin({"1", "2"}, "2"), (QStringList{"1", "2"}));
    EXPECT_EQ(accountlist::afterLogin({"1"}, ""), QStringList{"1"});
    EXPECT_EQ(accountlist::afterLogin({}, "9"), QStringList{"9"});
}

TEST(ConversationLog, AppendsGbkBytesUnderOwnAccountFolder) {
    QTemporaryDir dir;
    const QString logs = dir.filePath("VEVodur");
    ASSERT_TRUE(QDir().mkpath(logs));
    ConversationLog log(logs);
    const QByteArray first = gbk("张三  12:00:01 \r\n你好\\12\r\n");
    // Appends write raw bytes with nothing added, so "x" lands directly after the first entry.
    ASSERT_TRUE(log.append("10001", "20002", first));
    ASSERT_TRUE(log.append("10001", "20002", "x"));
    EXPECT_EQ(readAll(logs + "/10001/20002.txt"), first + "x");
    // A group has no account: its file is ".txt".
    ASSERT_TRUE(log.append("10001", "", "g"));
    EXPECT_EQ(readAll(logs + "/10001/.txt"), "g");
    EXPECT_EQ(log.existingFile("10001", ""), logs + "/10001/.txt");
    EXPECT_TRUE(log.existingFile("10001", "30003").isEmpty());
}

TEST(ConversationLog, MissingLogFolderFailsSilently) {
    QTemporaryDir dir;
    ConversationLog log(dir.filePath("VEVodur"));
    // append does not create the log folder; with it missing, append fails and no folder appears.
    EXPECT_FALSE(log.append("10001", "20002", "x"));
    EXPECT_FALSE(QDir(dir.filePath("VEVodur")).exists());
}

TEST(ConversationLog, AccountsThatAreNotDigitsNeverBecomePaths) {
    QTemporaryDir dir;
    const QString logs = dir.filePath("VEVodur");
    ASSERT_TRUE(QDir().mkpath(logs));
    ConversationLog log(logs);
    for (const QString& bad :
         QStringList{"../x", "..", "1/2", "12a", "", " 1", "1\\2", "12345678901234567890"}) {
        // Any name that is not only digits, or is this long, gives no path; an empty contact is
        // skipped below because it names a group.
        EXPECT_TRUE(log.filePath(bad, "20002").isEmpty()) << bad.toStdString();
        EXPECT_FALSE(log.append(bad, "20002", "x")) << bad.toStdString();
        if (!bad.isEmpty()) {
            EXPECT_FALSE(log.append("10001", bad, "x")) << bad.toStdString();
        }
    }
    // Hidden entries are listed too, so a ".txt" written by mistake would also be caught here.
    EXPECT_TRUE(
        QDir(logs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList({"x*"}).isEmpty());
}

TEST(SafeNames, PictureNamesAllowList) {
    // Safe names are exactly 32 hex digits of either case plus one image extension; 31 or 33
    // digits, a non-hex digit, a newline or an extra suffix all fail.
    const QString hex = "0123456789ABCDEF0123456789abcdef";
    for (const char* ext : {".gif", ".jpg", ".jpeg", ".bmp", ".png", ".GIF"})
        EXPECT_TRUE(isSafePictureName(hex + ext)) << ext;
    for (const QString& bad :
         QStringList{hex, hex + ".exe", hex + ".gif/..", "../" + hex + ".gif",
                     hex.left(31) + ".gif", hex + "0.gif", hex.left(31) + "g.gif", hex + ".gif\n",
                     QString(".gif"), hex + ".jpg.sh"})
        EXPECT_FALSE(isSafePictureName(bad)) << bad.toStdString();
}
