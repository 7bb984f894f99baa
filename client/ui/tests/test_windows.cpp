/*
 * Qt Test suite that drives the client's windows and dialogs the way a user would and checks the
 * visible results: where windows are placed and remembered, fixed-pixel layouts, chat sending and
 * drops, the tray, progress gliding, device choices and the friend and account dialogs. Each slot
 * builds its own widgets on the stack, so no widget state carries from one test to the next.
 * Actions are applied through public accessors, clicks or keys, and signals are counted with
 * QSignalSpy. Behaviour that runs on timers or later events is awaited with the QTRY_ macros
 * rather than checked at once. Files are written only inside a QTemporaryDir that is removed when
 * the test ends.
 */
#include <clientcore/friends/FriendList.h>
#include <clientcore/session/AccountList.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>

#include "AssetPaths.h"
#include "ChatWindow.h"
#include "FileProgressPanel.h"
#include "FindDialog.h"
#include "FriendDialogs.h"
#include "FriendTreeView.h"
#include "LogViewer.h"
#include "LoginDialogs.h"
#include "MainWindow.h"
#include "MediaSettingsDialog.h"
#include "ProfileDialog.h"
#include "RegisterDialog.h"
#include "TrayIcon.h"
#include "WindowPlaces.h"

#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>

using SegmentKind = RichMessageBox::Segment::Kind;

class WindowsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test slot, so the face and picture paths that later tests ask
    // AssetPaths for are looked up beside the test program.
    void initTestCase() { AssetPaths::setProgramFolder(QCoreApplication::applicationDirPath()); }

    // The inner block destroys the first WindowPlaces before a second one opens the same file, so
    // the restores below can only succeed through what was written to the file, not through
    // memory.
    void windowPlacesRememberAndCascade() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("windows.ini"));
        // Available geometry leaves out task bars, and every expected position is taken relative
        // to it, so the test holds on any screen size.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        {
            WindowPlaces places(file);
            QWidget a, b, c;
            for (QWidget* w : {&a, &b, &c}) w->resize(200, 150);
            QVERIFY(!places.restore(&a, QStringLiteral("chat-1")));  // nothing stored yet
            places.cascade(&a);
            places.cascade(&b);
            // The first cascade centres the widget: for an area of (0,0,1920,1040) the centre is
            // (959,519), and half of 200x150 gives a top-left of (859,444).
            QCOMPARE(a.pos(), area.center() - QPoint(100, 75));
            // Each further cascade moves the next window kStep pixels right and kStep pixels down
            // from the previous one.
            QCOMPARE(b.pos() - a.pos(), QPoint(WindowPlaces::kStep, WindowPlaces::kStep));
            // Cascading never walks off the screen.
            for (int k = 0; k < 100; ++k) {
                places.cascade(&c);
                QVERIFY(area.contains(QRect(c.pos(), c.size())));
            }
            a.setGeometry(area.left() + 10, area.top() + 20, 230, 170);
            places.save(&a, QStringLiteral("chat-1"));
            // Placing the window 5000 pixels past the right edge stands for a monitor that has
            // since been unplugged.
            b.setGeometry(area.right() + 5000, area.top(), 200, 150);  // a screen that is gone
            places.save(&b, QStringLiteral("chat-2"));
        }
        WindowPlaces again(file);
        QWidget d, e;
        QVERIFY(again.restore(&d, QStringLiteral("chat-1")));
        QCOMPARE(d.geometry(), QRect(area.left() + 10, area.top() + 20, 230, 170));
        QVERIFY(again.restore(&e, QStringLiteral("chat-2")));
        QVERIFY(area.intersects(e.geometry()));  // brought back onto the screen
        // A name that was never saved returns false, and the widget passed in is expected to be
        // left where it was.
        QVERIFY(!again.restore(&e, QStringLiteral("chat-3")));
    }

    // Every disabled push button must carry the same tooltip, and enabling the magic button must
    // clear it, so the tooltip has to follow the enabled state rather than be set once.
    void unfinishedControlsSayWhy() {
        ChatWindow c(QStringLiteral("bob"), false);
        for (QPushButton* b : c.findChildren<QPushButton*>()) {
            if (!b->isEnabled()) QCOMPARE(b->toolTip(), QStringLiteral("即将推出"));
        }
        QPushButton* magic = c.button(QStringLiteral("magic"));
        if (!magic->isEnabled()) {
            magic->setEnabled(true);
            QVERIFY(magic->toolTip().isEmpty());  // a feature that arrived says nothing of coming
        }
    }

    // The log is written as GBK bytes with CRLF line ends, and the viewer must return Unicode text
    // with plain LF line ends.
    void logViewerDecodesGbk() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("20002.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\xd0\xa1\xba\xec 12:00:01\r\n\xc4\xe3\xba\xc3 hello\r\n");  // 小红 ... 你好 hello
        f.close();
        LogViewer viewer;
        QString error;
        QVERIFY(viewer.load(path, &error));
        QCOMPARE(viewer.text(), QStringLiteral("小红 12:00:01\n你好 hello\n"));
        QVERIFY(viewer.windowTitle().contains(QStringLiteral("20002.txt")));
        LogViewer missing;
        // On failure load returns false and puts the missing file's name into the error text.
        QVERIFY(!missing.load(dir.filePath(QStringLiteral("none.txt")), &error));
        QVERIFY(error.contains(QStringLiteral("none.txt")));
    }

    void mainWindowLayout_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrow") << QSize(230, 560);
        QTest::newRow("wide") << QSize(400, 800);
    }
    // Every control sits at a fixed offset from the window's edges. For the narrow row (230x560)
    // this gives a folder bar of (0,0,229,421), the add-friend button at (170,474), the quiet box
    // at (170,456) and the browser area at (2,495,226,63).
    void mainWindowLayout() {
        QFETCH(QSize, size);
        MainWindow w(new QWidget);
        w.resize(size);
        // Layout is checked only after loginCompleted. QTRY_COMPARE waits until the resize has
        // reached the window, since the window is first shown at that point.
        w.loginCompleted();
        QTRY_COMPARE(w.width(), size.width());
        const int W = size.width(), H = size.height();
        QCOMPARE(w.folderBar()->geometry(), QRect(0, 0, W - 1, H - 139));
        QCOMPARE(w.addFriendButton()->pos(), QPoint(W - 60, H - 86));
        QCOMPARE(w.profileButton()->pos(), QPoint(8, H - 86));
        QCOMPARE(w.refuseBox()->pos(), QPoint(8, H - 104));
        QCOMPARE(w.quietBox()->pos(), QPoint(W - 60, H - 104));
        QCOMPARE(w.browserPlace()->geometry(), QRect(2, H - 65, W - 4, 63));
        // No fixed-place text is clipped.
        for (QWidget* c :
             {static_cast<QWidget*>(w.addFriendButton()), static_cast<QWidget*>(w.profileButton()),
              static_cast<QWidget*>(w.refuseBox()), static_cast<QWidget*>(w.quietBox())}) {
            // A control passes if its size hint is at most 4 pixels wider than the width it was
            // given; the failure message names the control's object name and class.
            QVERIFY2(c->sizeHint().width() <= c->width() + 4,
                     qPrintable(c->objectName() + c->metaObject()->className()));
        }
    }

    // Covers the main window's life: the fixed titles, hidden until login, what close does with
    // and without a tray, and the exit and switch signals.
    void mainWindowStates() {
        MainWindow w(new QWidget);
        QCOMPARE(w.windowTitle(), QStringLiteral("电脑版ZK"));
        QCOMPARE(w.folderBar()->itemText(0), QStringLiteral("即时通讯"));
        QCOMPARE(w.folderBar()->itemText(1), QStringLiteral("通讯录"));
        QVERIFY(!w.addFriendButton()->isEnabled());
        w.show();
        // show() before login must end with the window hidden; QTRY is used because the hiding may
        // only happen after the show event has been handled.
        QTRY_VERIFY(!w.isVisible());  // hidden until the login is completed
        w.loginCompleted();
        QVERIFY(w.isVisible());
        w.close();  // lives on in the tray, or minimised where there is none
        // With a tray, close hides the window. Without one, it stays visible but minimised.
        QCOMPARE(w.isVisible(), !TrayIcon::available());
        QCOMPARE(w.isMinimized(), !TrayIcon::available());
        // Invoking the tray's showMainWindowRequested must make the window visible again in either
        // case.
        w.tray()->showMainWindowRequested();
        QVERIFY(w.isVisible());
        if (!TrayIcon::available()) {
            // No tray menu: its "退出" is on the window's own menu.
            QSignalSpy exit(&w, &MainWindow::exitRequested);
            // The exit entry is expected to be the last action on the window.
            QCOMPARE(w.actions().last()->text(), QStringLiteral("退出"));
            w.actions().last()->trigger();
            QCOMPARE(exit.count(), 1);
        }
        QSignalSpy switches(&w, &MainWindow::switchesChanged);
        w.quietBox()->click();
        QCOMPARE(switches.count(), 1);
        // One click on the quiet box emits switchesChanged exactly once, with two booleans; the
        // second is true after the click and the first is false.
        QCOMPARE(switches.first(), (QVariantList{false, true}));
    }

    // Rows pair a level with how many level buttons must be visible: level 0 shows none, level 3
    // shows three, and level 9 is capped at seven.
    void levelButtons_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("shown");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("9") << 9 << 7;
    }
    void levelButtons() {
        QFETCH(int, level);
        QFETCH(int, shown);
        MainWindow w(new QWidget);
        w.loginCompleted();
        w.setLevel(level);
        // The loop indexes this list up to kLevelButtons, so it needs one tooltip per button:
        // seven here.
        const QStringList tips{"初级", "2级", "3级", "4级", "5级", "6级", "钻石"};
        for (int i = 0; i < MainWindow::kLevelButtons; ++i) {
            // isVisible is only true for a shown window, which loginCompleted has made this one.
            QCOMPARE(w.levelButton(i)->isVisible(), i < shown);
            QCOMPARE(w.levelButton(i)->toolTip(), tips[i]);
        }
    }

    // Blinking alternates the icon between Message and Normal, and each QTRY waits up to 2 s for
    // its phase. Going offline does not stop blinking; once blinking stops, the Offline icon
    // shows, and going online again brings back Normal.
    void trayBlinkingAndOffline() {
        TrayIcon tray;
        QCOMPARE(tray.toolTip(), QStringLiteral("ZK即时通讯"));
        tray.setAccount(QStringLiteral("10001"));
        QCOMPARE(tray.toolTip(), QStringLiteral("ZK:10001"));
        QStringList items;
        for (QAction* a : tray.menu()->actions()) items << a->text();
        QCOMPARE(items, (QStringList{"显示主界面", "退出"}));
        // The first menu entry, which shows the main window, must be in bold.
        QVERIFY(tray.menu()->actions().first()->font().bold());

        tray.startBlinking();
        QTRY_COMPARE_WITH_TIMEOUT(tray.shown(), TrayIcon::Shown::Message, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(tray.shown(), TrayIcon::Shown::Normal, 2000);
        tray.setOffline(true);
        QVERIFY(tray.isBlinking());
        tray.stopBlinking();
        QCOMPARE(tray.shown(), TrayIcon::Shown::Offline);
        tray.setOffline(false);
        QCOMPARE(tray.shown(), TrayIcon::Shown::Normal);
    }

    void chatLayout_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("group");
        QTest::newRow("contact small") << QSize(460, 360) << false;
        QTest::newRow("group large") << QSize(800, 700) << true;
    }
    // The chat layout is fixed offsets from the size, with the edit areas split at four sevenths
    // of the height. The second row also checks that the group window hides sending files and
    // turns the call buttons off.
    void chatLayout() {
        QFETCH(QSize, size);
        QFETCH(bool, group);
        ChatWindow c(QStringLiteral("bob"), group);
        c.resize(size);
        c.showChat();
        QTRY_COMPARE(c.size(), size);
        // E uses integer division: 4*360/7 gives 205 for the small window, so the history is
        // (0,0,335,205) and the input is (5,250,335,75). In a group window s moves the four tool
        // buttons 60 pixels left to fill the space of the hidden sendFile button.
        const int W = size.width(), H = size.height(), E = 4 * H / 7, s = group ? 60 : 0;
        QCOMPARE(c.windowTitle(), QStringLiteral("与bob对话"));
        QCOMPARE(c.history()->geometry(), QRect(0, 0, W - 125, E));
        QCOMPARE(c.input()->geometry(), QRect(5, E + 45, W - 125, H - E - 80));
        QCOMPARE(c.button("sendFile")->isVisible(), !group);
        QCOMPARE(c.button("sendFile")->pos(), QPoint(5, E + 20));
        QCOMPARE(c.button("face")->pos(), QPoint(63 - s, E + 17));
        QCOMPARE(c.button("shot")->pos(), QPoint(120 - s, E + 17));
        QCOMPARE(c.button("picture")->pos(), QPoint(175 - s, E + 17));
        QCOMPARE(c.button("magic")->pos(), QPoint(227 - s, E + 17));
        QCOMPARE(c.button("log")->pos(), QPoint(W - 178, E + 20));
        QCOMPARE(c.button("send")->pos(), QPoint(9, H - 30));
        QCOMPARE(c.button("sendClose")->pos(), QPoint(W - 195, H - 30));
        QCOMPARE(c.button("voice")->pos(), QPoint(W - 110, 10));
        QCOMPARE(c.button("video")->pos(), QPoint(W - 115, 35));
        QCOMPARE(c.button("showVideo")->pos(), QPoint(W - 55, 35));
        QCOMPARE(c.sideArea()->geometry(), QRect(W - 110, 60, 105, H - 70));
        QCOMPARE(c.button("sendFile")->isEnabled(), true);
        for (const char* wired : {"shot", "picture"}) {
            QVERIFY2(c.button(wired)->isEnabled(), wired);
        }
        // Call buttons work in a contact's window and report their presses.
        QSignalSpy voice(&c, &ChatWindow::voiceCallClicked);
        QSignalSpy video(&c, &ChatWindow::videoCallClicked);
        QSignalSpy show(&c, &ChatWindow::showVideoClicked);
        // A disabled button delivers no click, so in a group window the three spies must stay at
        // zero together.
        for (const char* call : {"voice", "video", "showVideo"}) {
            QCOMPARE(c.button(call)->isEnabled(), !group);
            QTest::mouseClick(c.button(call), Qt::LeftButton);
        }
        QCOMPARE(voice.count() + video.count() + show.count(), group ? 0 : 3);
        // setCallTexts replaces the voice button's caption, here with spaced characters.
        c.setCallTexts(QStringLiteral("断 开 语 聊"), QStringLiteral("视频聊天"));
        QCOMPARE(c.button("voice")->text(), QStringLiteral("断 开 语 聊"));
        QVERIFY(c.button("magic")->isEnabled());
        const QPoint face = c.button("face")->mapToGlobal(QPoint(0, 0));
        // The face picker is placed 220.5 pixels left of the face button's centre, truncated
        // toward zero, and 311 pixels above its top. For a 40-pixel button at (100,500),
        // 100+20-220.5 gives -100.5, which becomes -100, so the expected position is (-100,189).
        QCOMPARE(c.facePickerPosition(),
                 QPoint(static_cast<int>(face.x() + c.button("face")->width() / 2.0 - 220.5),
                        face.y() - 311));
    }

    // Covers the file progress panel: its fixed labels, the stop button, how the send bar moves
    // toward a new value, and links to a received file.
    void filePanelGlidesStopsAndLinksTheFile() {
        FileProgressPanel p;
        p.resize(104, 300);
        p.show();
        const QList<QLabel*> labels = p.findChildren<QLabel*>();
        QStringList texts;
        for (const QLabel* l : labels) texts << l->text();
        QVERIFY(texts.contains(QStringLiteral("发送文件进度")));
        QVERIFY(texts.contains(QStringLiteral("文件接收进度")));
        QCOMPARE(p.stopButton()->text(), QStringLiteral("*"));
        QSignalSpy stop(&p, &FileProgressPanel::stopRequested);
        p.stopButton()->click();
        QCOMPARE(stop.count(), 1);

        // A new range is taken at once; a step forward glides there.
        p.setSendProgress(0, 100000);
        QCOMPARE(p.sendBar()->maximum(), 100000);
        p.setSendProgress(80000, 100000);
        QVERIFY(p.sendBar()->value() < 80000);
        QCOMPARE(p.sendTarget(), 80000);
        QTRY_COMPARE(p.sendBar()->value(), 80000);
        // A step backward, here to 0, jumps there without gliding.
        p.setSendProgress(0, 100000);  // back to 0 after the end: at once
        QCOMPARE(p.sendBar()->value(), 0);

        // CRLF in the status text must become a single line break in the label.
        p.setReceiveStatus(QStringLiteral("a.txt\r\n接收完毕"));
        QCOMPARE(p.receiveStatus()->text(), QStringLiteral("a.txt\n接收完毕"));
        QTemporaryDir dir;
        // The angle brackets in the name must survive both the label's rich text and the file URL,
        // so openRequested gets back exactly the path that was shown.
        const QString file = dir.filePath(QStringLiteral("a <b>.txt"));
        p.showReceivedFile(file);
        QVERIFY(p.receiveStatus()->text().contains(QStringLiteral("打开文件夹")));
        QSignalSpy open(&p, &FileProgressPanel::openRequested);
        // Emitting linkActivated directly stands in for a click on the link; the link is a file
        // URL, while openRequested must carry the plain local path.
        emit p.receiveStatus()->linkActivated(QUrl::fromLocalFile(file).toString());
        QCOMPARE(open.count(), 1);
        QCOMPARE(open[0][0].toString(), file);
    }

    // The picture is saved as PNG under a .JPG name, because isPictureName decides by name: the
    // checks at the end accept a name that merely contains a picture suffix and reject one ending
    // in .png.
    void droppedFilesSplitIntoPicturesAndFiles() {
        QTemporaryDir dir;
        const QString doc = dir.filePath(QStringLiteral("notes.pdf"));
        const QString pic = dir.filePath(QStringLiteral("Photo.JPG"));
        QImage(8, 8, QImage::Format_RGB32).save(pic, "PNG");
        // Only an empty file needs to exist for the document.
        QFile(doc).open(QIODevice::WriteOnly);
        ChatWindow c(QStringLiteral("bob"), false);
        c.showChat();
        QSignalSpy dropped(&c, &ChatWindow::fileDropped);
        QSignalSpy clicked(&c, &ChatWindow::sendFileRequested);
        c.button("sendFile")->click();
        QCOMPARE(clicked.count(), 1);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(doc), QUrl::fromLocalFile(pic)});
        // Dropped on the window, then on the input box: the window takes both,
        // not the text. (The application lets only a real drag deliver drop
        // events, so they are handed to the window's own handlers.)
        QObject* window = &c;
        {
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            // Both routes, the window's own event and its filter on the input viewport, must
            // accept a drop of URLs. Each drop holds one document and one picture.
            QVERIFY(window->event(&drop));
            QVERIFY(drop.isAccepted());
        }
        {
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QVERIFY(window->eventFilter(c.input()->viewport(), &drop));
            QVERIFY(drop.isAccepted());
        }
        QMimeData text;
        text.setText(QStringLiteral("plain words"));
        QDropEvent textDrop(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        // A plain-text drop must not be taken by the filter, so the input box inserts the text
        // itself.
        QVERIFY(!window->eventFilter(c.input()->viewport(), &textDrop));  // left to the box
        // Each dropped picture is asked about once the drop has returned.
        int asked = 0;
        // The picture prompts appear only after the drop handler has returned, so they cannot be
        // answered in line. This timer checks every 10 ms for a modal dialog with an insertPicture
        // button and presses it. With two drops, there are two prompts and two inserted pictures.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&asked] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* insert = modal ? modal->findChild<QPushButton*>("insertPicture") : nullptr;
            if (!insert) return;
            ++asked;
            insert->click();
        });
        answer.start(10);
        QTRY_COMPARE(c.input()->pictures().size(), 2);
        QCOMPARE(asked, 2);
        // Only the document from each drop goes to fileDropped; the pictures go through the prompt
        // into the input instead.
        QCOMPARE(dropped.count(), 2);
        QCOMPARE(dropped[0][0].toString(), doc);
        // A dropped URL must not leave its file: text in the input box.
        QVERIFY(!c.input()->toPlainText().contains(QStringLiteral("file:")));
        QVERIFY(ChatWindow::isPictureName(QStringLiteral("/x/a.jpeg.zip")));  // contains is enough
        QVERIFY(!ChatWindow::isPictureName(QStringLiteral("/x/a.png")));
    }

    // The chosen microphone and camera must be kept and read back even when no such device exists.
    // An empty speaker is shown as the system default entry and read back as empty.
    void mediaSettingsKeepAChosenDeviceThatIsAbsent() {
        MediaSettingsDialog d;
        d.load({QStringLiteral("USB Mic"), QString(), QStringLiteral("Cam X"), false});
        QCOMPARE(d.windowTitle(), QStringLiteral("音视频设置"));
        QCOMPARE(d.speakers()->currentText(), QStringLiteral("系统默认"));
        QCOMPARE(d.microphones()->currentText(), QStringLiteral("USB Mic"));
        const MediaSettingsDialog::Choice c = d.choice();
        QCOMPARE(c.microphone, QStringLiteral("USB Mic"));
        QCOMPARE(c.speaker, QString());
        QCOMPARE(c.camera, QStringLiteral("Cam X"));
        QVERIFY(!c.echoCancellation);
        // After choosing the first speaker entry, OK must emit chosen exactly once.
        d.speakers()->setCurrentIndex(0);
        QSignalSpy chosen(&d, &MediaSettingsDialog::chosen);
        d.show();
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(chosen.count(), 1);
    }

    // The rows fit a scale that maps the 16-bit peak magnitude in decibels from -60 dBFS (0) to
    // full scale (100): 1036/32767 is about -30 dBFS, so halfway gives 50. 33 is just above -60
    // dBFS and still gives 0, and the negative peak -32768 counts by its magnitude.
    void microphoneLevel_data() {
        QTest::addColumn<int>("peak");
        QTest::addColumn<int>("level");
        QTest::newRow("silence") << 0 << 0;
        QTest::newRow("-60 dBFS") << 33 << 0;
        QTest::newRow("-30 dBFS") << 1036 << 50;
        QTest::newRow("full scale") << 32767 << 100;
        QTest::newRow("negative peak") << -32768 << 100;
    }
    void microphoneLevel() {
        QFETCH(int, peak);
        QFETCH(int, level);
        // Four samples, with peak/3 in between, so the largest magnitude in the buffer is always
        // the row's peak; for -32768 the extra sample is -10922.
        const int16_t samples[4] = {0, static_cast<int16_t>(peak / 3), static_cast<int16_t>(peak),
                                    0};
        QCOMPARE(MediaSettingsDialog::levelOf(
                     QByteArray(reinterpret_cast<const char*>(samples), sizeof samples)),
                 level);
    }

    // Lines added before the first showing wait in a queue: the history stays empty, and the count
    // stays at 1 right after showChat until the delay ends. The CRLF in the header becomes one
    // line break, and the face segment is inserted as image 12.gif.
    void waitingLinesAppearAfterFirstShow() {
        ChatWindow c(QStringLiteral("bob"), false);
        const QString header = QStringLiteral("bob  01:02:03 \r\n");
        c.appendLine(header, false,
                     {{SegmentKind::Text, "hello"}, {SegmentKind::Face, AssetPaths::faceFile(12)}});
        QCOMPARE(c.waitingCount(), 1);
        QVERIFY(c.history()->toPlainText().isEmpty());
        c.showChat();
        QCOMPARE(c.waitingCount(), 1);  // shown 200 ms after the first showing
        QTRY_COMPARE(c.waitingCount(), 0);
        QVERIFY(c.history()->toPlainText().startsWith(QStringLiteral("bob  01:02:03 \nhello")));
        QVERIFY(c.history()->toHtml().contains(QStringLiteral("12.gif")));
        // Header colours: blue for others, green for own lines.
        QTextCursor at(c.history()->document());
        // Position 1 lies inside the header text, whose colour marks who wrote the line.
        at.setPosition(1);
        QCOMPARE(at.charFormat().foreground().color(), ChatWindow::kOtherColor);
        // characterCount includes the trailing paragraph separator, so subtracting 1 gives the end
        // of the text; one past it falls inside the own header appended next.
        const int end = c.history()->document()->characterCount() - 1;
        c.appendLine(QStringLiteral("me  01:02:04 \r\n"), true, {{SegmentKind::Text, "x"}});
        at.setPosition(end + 1);
        QCOMPARE(at.charFormat().foreground().color(), ChatWindow::kOwnColor);
    }

    // QTRY waits until the window reports itself created. After that, two picture lines must add
    // the 100.gif mark exactly once, and it must come before the first picture.
    void pictureMarkBeforeFirstPicture() {
        ChatWindow c(QStringLiteral("bob"), false);
        c.showChat();
        QTRY_VERIFY(c.created());
        c.appendLine(QStringLiteral("bob  01:02:03 \r\n"), false,
                     {{SegmentKind::Picture, AssetPaths::faceFile(1)}});
        c.appendLine(QStringLiteral("bob  01:02:04 \r\n"), false,
                     {{SegmentKind::Picture, AssetPaths::faceFile(2)}});
        QCOMPARE(c.history()->toHtml().count(QStringLiteral("100.gif")), 1);
        QVERIFY(c.history()->toHtml().indexOf(QStringLiteral("100.gif")) <
                c.history()->toHtml().indexOf(QStringLiteral("01.gif")));
    }

    // Between them Return and close send one message, whose text keeps its spaces and the
    // backslash code and ends in CRLF. Close then hides the window and empties the box, and a
    // second close with nothing typed sends nothing. Ctrl+Return sends and keeps the window open;
    // QTRY allows that send to happen later. Esc sends the text without any line end and then
    // hides.
    void sendThenCloseHides() {
        ChatWindow c(QStringLiteral("bob"), false);
        QList<ChatWindow::Segments> sent;
        c.setSender([&sent](const ChatWindow::Segments& s) {
            sent << s;
            return ChatWindow::SendOutcome::Sent;
        });
        c.showChat();
        QTest::keyClicks(c.input(), QStringLiteral(" hi\\05 "));
        QTest::keyClick(c.input(), Qt::Key_Return);
        c.close();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first(), (ChatWindow::Segments{{SegmentKind::Text, " hi\\05 \r\n"}}));
        QVERIFY(!c.isVisible());
        QVERIFY(c.input()->toPlainText().isEmpty());
        c.close();  // an empty box sends nothing
        QCOMPARE(sent.size(), 1);
        c.showChat();
        QTest::keyClicks(c.input(), QStringLiteral("x"));
        QTest::keyClick(c.input(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(sent.size(), 2);
        QVERIFY(c.isVisible());
        QTest::keyClicks(c.input(), QStringLiteral("bye"));
        QTest::keyClick(&c, Qt::Key_Escape);  // Esc sends too, then hides
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.last(), (ChatWindow::Segments{{SegmentKind::Text, "bye"}}));
        QVERIFY(!c.isVisible());
    }

    // A Refused outcome must leave the text and the picture in the input. After a Sent outcome the
    // box is cleared, and the next inserted picture starts again at marker 1.
    void refusedSendKeepsInputAndMarkersRestart() {
        QTemporaryDir dir;
        const QString pic = dir.filePath(QStringLiteral("p.png"));
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::green);
        QVERIFY(img.save(pic));
        ChatWindow c(QStringLiteral("bob"), false);
        c.showChat();
        QList<ChatWindow::Segments> sent;
        bool allowed = false;
        c.setSender([&](const ChatWindow::Segments& s) {
            if (!allowed) return ChatWindow::SendOutcome::Refused;
            sent << s;
            return ChatWindow::SendOutcome::Sent;
        });
        QTest::keyClicks(c.input(), QStringLiteral("look"));
        QVERIFY(c.input()->insertImage(pic));
        c.send();
        QCOMPARE(c.input()->pictures().size(), 1);  // refused: the input stays
        allowed = true;
        c.send();
        QCOMPARE(sent, (QList<ChatWindow::Segments>{
                           {{SegmentKind::Text, "look"}, {SegmentKind::Picture, pic}}}));
        QVERIFY(c.input()->pictures().isEmpty());
        QVERIFY(c.input()->insertImage(pic));
        QCOMPARE(c.input()->pictures().first().marker, 1);
    }

    // The face is added at the end even though the cursor was between a and b. The box shows only
    // the image, while messageText and split carry the backslash code, and split returns the whole
    // message as one text segment.
    void chosenFaceGoesToTheEnd() {
        ChatWindow c(QStringLiteral("bob"), false);
        QTest::keyClicks(c.input(), QStringLiteral("ab"));
        QTextCursor cur = c.input()->textCursor();
        cur.setPosition(1);
        c.input()->setTextCursor(cur);
        c.addFace(QStringLiteral("07"));
        QCOMPARE(c.input()->messageText(), QStringLiteral("ab\\07"));
        QVERIFY(c.input()->toHtml().contains(QStringLiteral("07.gif")));
        // The box shows the image alone; the code is only in what is sent.
        QVERIFY(!c.input()->toPlainText().contains(QStringLiteral("07")));
        c.addFace(QStringLiteral("12"));
        QCOMPARE(c.input()->messageText(), QStringLiteral("ab\\07\\12"));
        QCOMPARE(c.input()->split(),
                 (QList<RichMessageBox::Segment>{
                     {RichMessageBox::Segment::Kind::Text, QStringLiteral("ab\\07\\12")}}));
    }

    // friendOnline puts alice under a group, so her index has a valid parent. Her menu has four
    // entries, and the first is disabled.
    void friendTreeMenusAndIcons() {
        clientcore::FriendList model;
        FriendTreeView view(clientcore::FriendList::IconIndexRole);
        view.setModel(&model);
        model.friendOnline(QStringLiteral("2001"), QStringLiteral("alice"), QString(), true, 0);
        const QModelIndex alice = model.indexOf(model.findAccount(QStringLiteral("2001"))->id);
        QVERIFY(alice.parent().isValid());
        std::unique_ptr<QMenu> menu(view.createContactMenu(alice, nullptr));
        QVERIFY(menu);
        QStringList items;
        for (QAction* a : menu->actions()) items << a->text() + (a->isEnabled() ? "" : "(off)");
        QCOMPARE(items, (QStringList{"查看(off)", "删除", "彻底删除", "放入其它组"}));
        QSignalSpy del(&view, &FriendTreeView::deleteRequested);
        menu->actions().at(1)->trigger();
        QCOMPARE(del.count(), 1);
        // deleteRequested carries the group name as its second argument and the nickname as its
        // third.
        QCOMPARE(del.first().at(1).toString(), QStringLiteral("好友组"));
        QCOMPARE(del.first().at(2).toString(), QStringLiteral("alice"));
        // Root entries (the administrator, groups) get no menu.
        QVERIFY(!view.createContactMenu(model.index(0, 0), nullptr));
        // The view's entry shows the icon of the model's index.
        const QModelIndex shown =
            view.model()->index(alice.row(), 0, view.model()->index(alice.parent().row(), 0));
        // The view's model may differ from the friend list, so the entry is reached by row numbers
        // through view.model(). Equal cache keys show that both icons come from the same icon
        // object.
        QCOMPARE(shown.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 FriendTreeView::treeIcon(clientcore::icon::OnlineA).cacheKey());
        QVERIFY(view.isExpanded(view.model()->index(alice.parent().row(), 0)));
    }

    // A contact in a group not in the list shows the default group name, and the edited group name
    // is returned without its outer spaces.
    void changeGroupAndRequestDialogs() {
        ChangeGroupDialog d;
        d.setGroups({QStringLiteral("同事")});
        d.prepare(QStringLiteral("alice"), QStringLiteral("2001"));
        QCOMPARE(d.text(), QStringLiteral("更改:alice 的组"));
        QCOMPARE(d.groupName(), QStringLiteral("好友组"));
        d.groupBox()->setEditText(QStringLiteral("  新组 "));
        QCOMPARE(d.groupName(), QStringLiteral("新组"));

        // The second argument decides whether the accept-and-add button is shown.
        FriendRequestPrompt known(QStringLiteral("carol请求加你为好友"), false);
        QVERIFY(known.acceptAndAddButton()->isHidden());
        FriendRequestPrompt stranger(QStringLiteral("carol请求加你为好友"), true);
        QVERIFY(!stranger.acceptAndAddButton()->isHidden());
        QCOMPARE(stranger.windowTitle(), QStringLiteral("加好友提示"));
        stranger.acceptAndAddButton()->click();
        QCOMPARE(stranger.answer(), FriendRequestPrompt::AcceptAndAdd);
    }

    // The last entry in the file is the one used most recently and is preselected. After logging
    // in with the first box entry, afterLogin moves it to the end, so 111,222,333 becomes
    // 222,333,111, and the next dialog preselects 111.
    void loginDialogHistory() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("LRecord.zk"));
        QVERIFY(clientcore::accountlist::write(file, {"111", "222", "333"}));
        LoginDialog d(clientcore::accountlist::read(file));
        QCOMPARE(d.windowTitle(), QStringLiteral("登陆"));
        QCOMPARE(d.account(), QStringLiteral("333"));  // the last one used
        QVERIFY(!d.registerButton()->isEnabled());
        QCOMPARE(d.bar()->maximum(), 4);
        d.accountBox()->setCurrentIndex(0);
        d.passwordEdit()->setText(QStringLiteral("pw"));
        d.show();
        QTest::keyClick(d.passwordEdit(), Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(clientcore::accountlist::write(
            file, clientcore::accountlist::afterLogin(d.boxEntries(), d.account())));
        QCOMPARE(clientcore::accountlist::read(file), (QStringList{"222", "333", "111"}));
        LoginDialog again(clientcore::accountlist::read(file));
        QCOMPARE(again.account(), QStringLiteral("111"));
    }

    // With no saved accounts, Esc must still close the dialog as rejected.
    void loginDialogCancelRejects() {
        LoginDialog d({});
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    // Checks the find dialog's conditions, columns and paging, both profile modes, and the
    // register dialog's refusal path.
    void directoryDialogs() {
        FindDialog find;
        QCOMPARE(find.windowTitle(), QStringLiteral("查找"));
        QCOMPARE(find.conditionBox()->currentText(), QStringLiteral("在线"));
        QCOMPARE(find.conditionBox()->itemText(1), QStringLiteral("所有"));
        const int widths[] = {60, 70, 50, 120};
        const char* heads[] = {"ZK号", "匿名", "性别", "地址"};
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(find.list()->columnWidth(k), widths[k]);
            QCOMPARE(find.list()->headerItem()->text(k), QString::fromUtf8(heads[k]));
        }
        find.showEntries({{"1", "a", "男", "x", 0}, {"2", "b", "女", "", 3}});
        QCOMPARE(find.list()->topLevelItemCount(), 2);
        // Each answered page replaces the list, so an empty answer leaves no rows.
        find.showEntries({});  // an answered page replaces the list
        QCOMPARE(find.list()->topLevelItemCount(), 0);
        QSignalSpy asked(&find, &FindDialog::searchRequested);
        find.previousButton()->click();
        QCOMPARE(asked.count(), 1);
        // The page direction is the third argument of searchRequested.
        QCOMPARE(asked[0][2].value<FindDialog::Page>(), FindDialog::Page::Previous);

        ProfileDialog own(ProfileDialog::Mode::Own);
        QCOMPARE(own.windowTitle(), QStringLiteral("个人信息"));
        QCOMPARE(own.actionButton()->text(), QStringLiteral("更改信息"));
        // The own profile opens 240 pixels from the screen's right edge and 70 pixels down.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            QCOMPARE(own.pos(), QPoint(screen->geometry().width() - 240, 70));
        const QLineEdit* limited[] = {own.nicknameEdit(), own.realNameEdit(), own.phoneEdit(),
                                      own.addressEdit(), own.passwordEdit()};
        const int limits[] = {20, 20, 11, 50, 20};
        for (int k = 0; k < 5; ++k) QCOMPARE(limited[k]->maxLength(), limits[k]);
        // The "unchanged" text of the service stays until the user edits; an
        // edit starts a new password, and control characters never stay.
        ProfileDialog::Texts t;
        // The value given by showProfile is returned unchanged until the user edits it; the first
        // keystroke then replaces it with only the typed text, even with the cursor at the end.
        t.password = QStringLiteral("\x7f\x7f\x7f");
        own.showProfile(t);
        QCOMPARE(own.texts().password, t.password);
        own.passwordEdit()->setFocus();
        own.passwordEdit()->end(false);
        QTest::keyClick(own.passwordEdit(), Qt::Key_A);
        QCOMPARE(own.texts().password, QStringLiteral("a"));
        ProfileDialog browse(ProfileDialog::Mode::Browse);
        QCOMPARE(browse.windowTitle(), QStringLiteral("信息"));
        QVERIFY(browse.publicBox()->isHidden());
        QSignalSpy add(&browse, &ProfileDialog::addFriendRequested);
        // In browse mode the action button asks to add the shown person as a friend and then hides
        // the dialog.
        browse.showProfile({"10009", "n", "私秘", "私秘", 0, "", "3", false, ""});
        browse.actionButton()->click();
        QCOMPARE(add.count(), 1);
        QVERIFY(!browse.isVisible());

        // The check passed to the dialog decides whether registering may go on; here it requires a
        // nickname.
        RegisterDialog reg([](const RegisterDialog::Texts& x) { return !x.nickname.isEmpty(); });
        QCOMPARE(reg.windowTitle(), QStringLiteral("注册ZK号码"));
        QCOMPARE(reg.sexBox()->currentText(), QStringLiteral("男"));
        QSignalSpy refused(&reg, &RegisterDialog::refused);
        reg.show();
        // The click below blocks in the message box's own event loop, and this zero-delay timer
        // runs inside that loop and closes the box, so the test can continue.
        QTimer::singleShot(0, this, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->close();
        });
        reg.startButton()->click();
        QCOMPARE(refused.count(), 1);
        QVERIFY(reg.isVisible());  // stays for the user to finish
        reg.nicknameEdit()->setText(QStringLiteral("x"));
        reg.startButton()->click();
        QCOMPARE(reg.result(), int(QDialog::Accepted));
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(WindowsTest)
#include "test_windows.moc"
