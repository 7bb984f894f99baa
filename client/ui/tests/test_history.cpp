// The history window over a real index, the greyed earlier lines of a chat
// window, and the unread counts of the tree and the tray.
#include <clientcore/friends/FriendList.h>
#include <clientcore/history/HistoryIndex.h>
#include <platform/Gbk.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "ChatWindow.h"
#include "FriendTreeView.h"
#include "HistoryWindow.h"
#include "RichMessageBox.h"
#include "TrayIcon.h"

using namespace clientcore;

namespace {
// Builds one history record as GBK bytes: name, two spaces, time, a space, CRLF, the body, then
// CRLF. For example, entry("老王", "10:00:00", "Hello 老王") yields "老王  10:00:00 \r\nHello 老王\r\n"
// converted from UTF-8 to GBK.
QByteArray entry(const QString& name, const QString& time, const QString& body) {
    return QByteArray::fromStdString(
        platform::gbk::fromUtf8((name + "  " + time + " \r\n" + body + "\r\n").toStdString()));
}
}  // namespace

// HistoryTest keeps one temporary directory and one HistoryIndex for all its test functions.
// initTestCase fills them for account 10001, and the paging test later adds account 10009 to the
// same index.
class HistoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Creates the account folder under VEVodur. write() puts one .txt file per contact in it.
        QDir(dir.path()).mkpath("VEVodur/10001");
        QImage face(20, 20, QImage::Format_RGB32);
        face.fill(Qt::yellow);
        // 12.png is the image the face callback below returns for code 12. pic.png is a picture
        // that exists, while gone.png is never written, so one record points at a missing file.
        face.save(dir.filePath("12.png"));
        face.save(dir.filePath("pic.png"));
        // Four records for contact 20002. "\\12" is a backslash face code, and the braces wrap a
        // picture path.
        write("20002", entry("小明", "09:00:00", "早 morning") +
                           entry("我", "09:01:00", "明天开会 hello\\12") +
                           entry("小明", "09:02:00", "看{" + dir.filePath("pic.png") + "}好") +
                           entry("小明", "09:03:00", "丢了的{" + dir.filePath("gone.png") + "}"));
        write("30003", entry("老王", "10:00:00", "Hello 老王"));
        index = std::make_unique<HistoryIndex>(dir.filePath("h.db"), dir.filePath("VEVodur"));
        QVERIFY(index->open());
        // catchUp reports 5 here: the four records of 20002 plus the one of 30003.
        QCOMPARE(index->catchUp("10001", "我"), 5);
    }

    void searchesAsYouTypeAndOpensTheConversation() {
        HistoryWindow w;
        w.setAccount("10001");
        // The window reaches the data only through these callbacks: search, around (five records
        // on each side of an id), and the face image file for a code.
        w.setSearch([this](const HistoryQuery& q) { return index->search(q); });
        w.setAround([this](qint64 id) { return index->around(id, 5, 5); });
        w.setFaceImage([this](int code) { return dir.filePath(QString::number(code) + ".png"); });
        w.setContacts({{"20002", "小明"}, {"30003", "老王"}});
        w.show();
        // Typing goes key by key and the search runs as you type, so QTRY_COMPARE waits for the
        // list. "hello" matches both "Hello 老王" and "明天开会 hello" regardless of case, and the newer
        // record (老王 at 10:00) comes first.
        QTest::keyClicks(w.searchBox(), "hello");
        QTRY_COMPARE(w.results()->count(), 2);
        const auto* first = qobject_cast<QLabel*>(w.results()->itemWidget(w.results()->item(0)));
        // The match is wrapped in a red bold span that keeps the text's own case, "Hello", not the
        // typed "hello".
        QVERIFY(first->text().contains("color:#d00000;font-weight:bold'>Hello</span>"));
        QVERIFY(first->text().contains("老王 (30003)"));
        // The face of the other result is an image.
        const auto* second = qobject_cast<QLabel*>(w.results()->itemWidget(w.results()->item(1)));
        QVERIFY(second->text().contains("12.png' width=20"));

        // Index 1 of the contact box is 小明, so only the 20002 record is left. This filter applies
        // at once, without waiting.
        w.contactBox()->setCurrentIndex(1);  // 小明
        QCOMPARE(w.results()->count(), 1);
        // Selecting a row fills the conversation through the around callback. "早 morning" does not
        // match the search, so finding it shows that the neighbouring records are loaded too.
        w.results()->setCurrentRow(0);
        const QString shown = w.conversation()->toPlainText();
        QVERIFY(shown.contains("早 morning"));
        QVERIFY(shown.contains("明天开会 hello"));

        // Pictures: a thumbnail while the file exists, a mark when it is gone.
        w.searchBox()->setText("{");
        // setText alone is followed by refresh() so the list is rebuilt before counting. "{"
        // matches the two picture records, newest first. That puts gone.png in row 0 and pic.png
        // in row 1, and both labels are joined so the order does not matter.
        w.refresh();
        QCOMPARE(w.results()->count(), 2);
        const QString pictures =
            qobject_cast<QLabel*>(w.results()->itemWidget(w.results()->item(1)))->text() +
            qobject_cast<QLabel*>(w.results()->itemWidget(w.results()->item(0)))->text();
        QVERIFY(pictures.contains("pic.png' height=48"));
        QVERIFY(pictures.contains("[图片]"));

        // A date range after every message finds nothing.
        w.fromDate()->setDate(QDate::currentDate().addDays(1));
        // The date filter only applies once its check box is ticked. From tomorrow onward, no
        // record qualifies.
        w.fromBox()->setChecked(true);
        QCOMPARE(w.results()->count(), 0);
    }

    void pagesByTheMoreRowAndKeepsTheSelectedRowReadable() {
        // 120 records one second apart from 08:00:00, so record i=119 is the newest. They go to a
        // separate account so the first account's results stay unchanged.
        QByteArray many;
        for (int i = 0; i < 120; ++i)
            many += entry("小明", QTime(8, 0).addSecs(i).toString("HH:mm:ss"),
                          QString("第%1条 page").arg(i));
        QDir(dir.path()).mkpath("VEVodur/10009");
        QFile f(dir.filePath("VEVodur/10009/20002.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(many);
        f.close();
        QCOMPARE(index->catchUp("10009", "我"), 120);
        HistoryWindow w;
        w.setAccount("10009");
        w.setSearch([this](const HistoryQuery& q) { return index->search(q); });
        w.show();
        w.searchBox()->setText("page");
        w.refresh();
        // The newest 50 and the "更多" row; each more adds the next older 50.
        QCOMPARE(w.results()->count(), 51);
        QCOMPARE(w.results()->item(50)->text(), QString("更多"));
        const auto label = [&](int row) {
            return qobject_cast<QLabel*>(w.results()->itemWidget(w.results()->item(row)));
        };
        QVERIFY(label(0)->text().contains("第119条"));
        // Selecting the more row loads the next 50 (records 69..20) in its place and appends a new
        // more row: 100 + 1 = 101.
        w.results()->setCurrentRow(50);
        QCOMPARE(w.results()->count(), 101);
        QVERIFY(label(50)->text().contains("第69条"));
        // Only 20 records (19..0) remain. They are loaded with no more row after them, so the
        // count is exactly 120.
        w.showMore();
        QCOMPARE(w.results()->count(), 120);  // the last page: no more row
        QVERIFY(label(119)->text().contains("第0条"));

        // A selected row's label is rebuilt in the palette's highlighted-text colour instead of
        // the grey #888. Moving the selection away restores the grey.
        const QString highlighted = w.palette().color(QPalette::HighlightedText).name();
        w.results()->setCurrentRow(3);
        QVERIFY(label(3)->text().contains("color:" + highlighted));
        QVERIFY(!label(3)->text().contains("#888"));
        w.results()->setCurrentRow(4);
        QVERIFY(label(3)->text().contains("#888"));
    }

    void earlierLinesAreGreyAboveALine() {
        // The false argument makes this a one-to-one chat, the same flag the pictures tests pass
        // as group. appendEarlier takes a list of records, each with a header line, a flag and
        // segments, while appendLine takes a single record.
        ChatWindow w("小明", false);
        w.appendEarlier(
            {{"小明  09:00:00 \r\n", false, {{RichMessageBox::Segment::Kind::Text, "old"}}}});
        w.appendLine("小明  10:00:00 \r\n", false, {{RichMessageBox::Segment::Kind::Text, "new"}});
        w.showChat();
        // The text may appear only after showChat has run its layout, so the check waits for it.
        QTRY_VERIFY(w.history()->toPlainText().contains("new"));
        const QString text = w.history()->toPlainText();
        // The order checked is earlier text, then the separator line, then the new text.
        QVERIFY(text.indexOf("old") < text.indexOf("以上是历史消息"));
        QVERIFY(text.indexOf("以上是历史消息") < text.indexOf("new"));
        QTextCursor c(w.history()->document()->find("old"));
        // Earlier lines are drawn in grey 0x999999.
        QCOMPARE(c.charFormat().foreground().color(), QColor(0x99, 0x99, 0x99));
    }

    void unreadCountsInTreeAndTray() {
        FriendList friends;
        FriendTreeView tree(FriendList::IconIndexRole);
        tree.setModel(&friends);
        const quint64 id = friends.friendOnline("20002", "小明", "", true, 0);
        // The tree finds the row whose ChatIdRole equals the id as a string. A count of 3 is shown
        // as " (3)" after the name, and 0 removes it.
        tree.setUnread(FriendList::ChatIdRole, QString::number(id), 3);
        QCOMPARE(tree.shownText(friends.indexOf(id)), QString("小明 (3)"));
        tree.setUnread(FriendList::ChatIdRole, QString::number(id), 0);
        QCOMPARE(tree.shownText(friends.indexOf(id)), QString("小明"));

        TrayIcon tray;
        tray.setAccount("10001");
        tray.setUnread(4);
        // The tooltip is "ZK:" plus the account, with a second line only while the unread count is
        // non-zero.
        QCOMPARE(tray.toolTip(), QString("ZK:10001\n4条消息未读"));
        tray.setUnread(0);
        QCOMPARE(tray.toolTip(), QString("ZK:10001"));
    }

private:
    // Opening WriteOnly truncates any earlier file. The QFile closes when it goes out of scope, so
    // the bytes are on disk before the index reads them. A failing QVERIFY here returns only from
    // write, not from the test.
    void write(const QString& contact, const QByteArray& bytes) {
        QFile f(dir.filePath("VEVodur/10001/" + contact + ".txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Removed together with its files when the test object is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<HistoryIndex> index;
};

QTEST_MAIN(HistoryTest)
#include "test_history.moc"
