// Writes the screenshots of the history: the window "查找聊天记录" with a
// search typed, the friend tree with unread counts and a chat window that
// begins with earlier lines; with --notify it sends one desktop
// notification on the session bus instead (to photograph a real daemon).
// Usage: zevi-history-screens <output folder>   (QT_QPA_PLATFORM=offscreen)
//        zevi-history-screens --notify [shot.png]  (under X with a notification daemon)
#include <clientcore/friends/FriendList.h>
#include <clientcore/history/HistoryIndex.h>
#include <desktopnotify/DesktopNotifier.h>
#include <platform/Gbk.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "AssetPaths.h"
#include "ChatWindow.h"
#include "FriendTreeView.h"
#include "HistoryWindow.h"

namespace {

// Builds one log entry as the log files hold it: a header of name, two spaces, time, a space and
// CRLF, then the body and CRLF, all converted to GBK bytes. For example, entry("我", "09:13:40",
// "收到") gives the GBK bytes of "我  09:13:40 \r\n收到\r\n".
QByteArray entry(const QString& name, const QString& time, const QString& body) {
    return QByteArray::fromStdString(
        platform::gbk::fromUtf8((name + QStringLiteral("  ") + time + QStringLiteral(" \r\n") +
                                 body + QStringLiteral("\r\n"))
                                    .toStdString()));
}

// Sends one notification; with a file name, photographs the screen (the
// daemon's window) a moment later.
int notifyOnce(const QString& shot) {
    desktopnotify::DesktopNotifier notifier;
    notifier.notify(7, QStringLiteral("小明"),
                    QStringLiteral("明天下午三点的会议改到四点了，记得带上报告"),
                    AssetPaths::iconFile(QStringLiteral("tree01.png")));
    // shownCount reaching 1 means the daemon took the notification. After 5 s without it the
    // program exits with 1, so the exit status alone tells whether a daemon answered.
    if (!QTest::qWaitFor([&] { return notifier.shownCount() == 1; }, 5000)) return 1;
    if (shot.isEmpty()) return 0;
    QTest::qWait(1500);
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 grabs the whole primary screen; the copy below keeps only its top-right 420 by
    // 140 pixels.
    const QPixmap desktop = screen->grabWindow(0);
    // The daemon shows it in the top right corner.
    desktop.copy(QRect(desktop.width() - 420, 0, 420, 140)).save(shot);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Set before either path runs, because the notification icon and the face images below are
    // both looked up through AssetPaths.
    AssetPaths::setProgramFolder(QCoreApplication::applicationDirPath());
    // Checked before the argument count so that --notify works with or without a file name; a
    // third argument, when present, is the file for the photograph.
    if (argc >= 2 && QByteArray(argv[1]) == "--notify")
        return notifyOnce(argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (argc < 2) return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));

    // The logs, the picture and the index database all live here and are removed when main
    // returns.
    QTemporaryDir dir;
    // The logs are laid out as VEVodur/<own account>/<peer account>.txt; here account 10001 has
    // logs with 20002 and 30003.
    QDir(dir.path()).mkpath(QStringLiteral("VEVodur/10001"));
    const QString picture = dir.filePath(QStringLiteral("sunset.png"));
    {
        QImage image(160, 100, QImage::Format_RGB32);
        // Each channel stays within 0..255: over the 100 rows red runs from 250 down to 151 and
        // green from 120 up to 219, and over the 160 columns blue runs from 60 to 139.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 160; ++x) image.setPixel(x, y, qRgb(250 - y, 120 + y, 60 + x / 2));
        image.save(picture);
    }
    // Four entries with 小明, each containing 会议; the third carries the generated picture's path
    // between braces, which partsOfLoggedBody later yields as a non-text part.
    QFile a(dir.filePath(QStringLiteral("VEVodur/10001/20002.txt")));
    a.open(QIODevice::WriteOnly);
    a.write(entry(QStringLiteral("小明"), QStringLiteral("09:12:03"),
                  QStringLiteral("早上好，明天的会议几点开始？\\14")) +
            entry(QStringLiteral("我"), QStringLiteral("09:13:40"),
                  QStringLiteral("会议定在下午三点，记得带上报告")) +
            entry(QStringLiteral("小明"), QStringLiteral("09:15:02"),
                  QStringLiteral("好的，这是昨天会议的白板{") + picture + QStringLiteral("}")) +
            entry(QStringLiteral("我"), QStringLiteral("09:16:10"),
                  QStringLiteral("收到\\21 会议纪要我晚点发你")));
    // Closed before the index reads the folder, so the written bytes are on disk when catchUp
    // scans them.
    a.close();
    QFile b(dir.filePath(QStringLiteral("VEVodur/10001/30003.txt")));
    b.open(QIODevice::WriteOnly);
    b.write(entry(QStringLiteral("老王"), QStringLiteral("18:30:00"),
                  QStringLiteral("周五的会议取消了，改到下周一 meeting moved")));
    b.close();
    clientcore::HistoryIndex index(dir.filePath(QStringLiteral("h.db")),
                                   dir.filePath(QStringLiteral("VEVodur")));
    index.open();
    // Indexes account 10001's logs, passing 我, the name the own entries above are written under.
    index.catchUp(QStringLiteral("10001"), QStringLiteral("我"));

    HistoryWindow window;
    window.setAccount(QStringLiteral("10001"));
    // The callbacks capture index by reference; index is declared before window, so it is
    // destroyed after it and outlives every call.
    window.setSearch([&](const clientcore::HistoryQuery& q) { return index.search(q); });
    window.setAround([&](qint64 id) { return index.around(id, 15, 15); });
    window.setFaceImage([](int code) { return AssetPaths::faceFile(code); });
    window.setContacts({{QStringLiteral("20002"), QStringLiteral("小明")},
                        {QStringLiteral("30003"), QStringLiteral("老王")}});
    window.show();
    window.searchBox()->setText(QStringLiteral("会议"));
    window.refresh();
    // Row 2 exists because 会议 occurs in five entries: all four with 小明 and the one with 老王.
    window.results()->setCurrentRow(2);
    QTest::qWait(300);
    window.grab().save(out.filePath(QStringLiteral("history-window.png")));

    clientcore::FriendList friends;
    FriendTreeView tree(clientcore::FriendList::IconIndexRole);
    tree.setModel(&friends);
    // The returned id, as decimal text, is the key that setUnread matches against ChatIdRole.
    const quint64 ming =
        friends.friendOnline(QStringLiteral("20002"), QStringLiteral("小明"), {}, true, 0);
    friends.friendOnline(QStringLiteral("30003"), QStringLiteral("老王"), {}, true, 0);
    tree.setUnread(clientcore::FriendList::ChatIdRole, QString::number(ming), 3);
    tree.resize(200, 220);
    tree.show();
    QTest::qWait(200);
    tree.grab().save(out.filePath(QStringLiteral("friend-tree-unread.png")));

    ChatWindow chat(QStringLiteral("小明"), false);
    QList<ChatWindow::Line> earlier;
    // The four most recent entries with 20002, which are all four written above.
    for (const clientcore::HistoryMessage& m :
         index.recent(QStringLiteral("10001"), QStringLiteral("20002"), 4)) {
        ChatWindow::Segments parts;
        // Each logged part becomes a chat segment: Text maps to Text carrying its text, Face maps
        // to Face, and any other kind maps to Picture, both of those carrying the file path.
        for (const clientcore::MessagePart& p :
             clientcore::partsOfLoggedBody(m.body, AssetPaths::faceFile))
            parts.append({p.kind == clientcore::MessagePart::Kind::Text
                              ? RichMessageBox::Segment::Kind::Text
                          : p.kind == clientcore::MessagePart::Kind::Face
                              ? RichMessageBox::Segment::Kind::Face
                              : RichMessageBox::Segment::Kind::Picture,
                          p.kind == clientcore::MessagePart::Kind::Text ? p.text : p.path});
        earlier.append({clientcore::messageHeader(m.name, m.time), m.outgoing, parts});
    }
    // The earlier lines go in before appendLine, so the new line from 小明 comes after them.
    chat.appendEarlier(earlier);
    // The header has the same form that entry() writes: name, two spaces, time, a space and CRLF.
    chat.appendLine(QStringLiteral("小明  10:02:11 \r\n"), false,
                    {{RichMessageBox::Segment::Kind::Text, QStringLiteral("我到会议室了")}});
    chat.showChat();
    QTest::qWait(500);
    chat.grab().save(out.filePath(QStringLiteral("chat-window-earlier-lines.png")));
    return 0;
}
