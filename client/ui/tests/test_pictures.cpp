/*
 * Tests how pictures get into a chat: PictureIntake's size and name rules and its JPEG conversion,
 * pasting and dropping onto a ChatWindow, the screenshot button driving a snapframe
 * CaptureOverlay, and the PictureChoiceDialog browser. Modal dialogs and the capture overlay run
 * their own event loops and block the test code. Timers started beforehand therefore play the
 * user, either answering one dialog or polling for every dialog and message box. Helpers build
 * files of exact byte sizes and large incompressible images.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <snapframe/CaptureOverlay.h>

#include "ChatPictures.h"
#include "ChatWindow.h"
#include "PictureActionDialog.h"
#include "PictureChoiceDialog.h"
#include "PictureIntake.h"

namespace {

// 524288 is 512 × 1024 bytes. The "exactly the limit" row accepts a file of this size, and one
// byte more is refused.
constexpr qint64 kLimit = 524288;

// A file of exactly `size` bytes starting with a real JPEG.
QString jpegOfSize(const QTemporaryDir& dir, const QString& name, qint64 size) {
    // Saves an 8×8 red JPEG, then resizes the file on disk to the wanted size, padding or cutting
    // its tail. The JPEG header stays at the start, so the file is still read as a JPEG.
    const QString path = dir.filePath(name);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path, "JPG");
    QFile f(path);
    f.resize(size);
    return path;
}

// Noise does not compress: a JPEG of it is large.
QImage noise(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // A fixed seed makes the linear congruential sequence, and so the image, the same every run.
    // seed >> 8 leaves 24 bits, used as the RGB value.
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, seed >> 8);
        }
    }
    return image;
}

QByteArray formatOf(const QString& path) {
    // Returns the format name the reader settles on for the file, such as "jpeg", which the tests
    // compare instead of the suffix.
    return QImageReader(path).format();
}

// Clicks a button of the next modal dialog once it is shown.
void answerNextDialog(const QString& buttonName) {
    // The zero-delay timer fires only once the caller is inside the dialog's modal loop.
    // QTRY_VERIFY spins events until the dialog is up, and a failure returns only from this
    // lambda.
    QTimer::singleShot(0, [buttonName] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* b = QApplication::activeModalWidget()->findChild<QPushButton*>(buttonName);
        QVERIFY(b);
        b->click();
    });
}

// Answers every picture question with a button and closes every message
// box, keeping their texts.
struct DialogAnswerer {
    // Polls every 10 ms for as long as the answerer lives, so unlike answerNextDialog it handles
    // any number of dialogs in any order.
    QTimer timer;
    int asked = 0;
    QStringList messages;
    explicit DialogAnswerer(const QString& buttonName) {
        QObject::connect(&timer, &QTimer::timeout, [this, buttonName] {
            QWidget* modal = QApplication::activeModalWidget();
            // Picture questions are counted and answered with the named button. Message boxes have
            // their text recorded and are accepted, so tests can compare both afterwards.
            if (auto* d = qobject_cast<PictureActionDialog*>(modal)) {
                ++asked;
                d->findChild<QPushButton*>(buttonName)->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                box->accept();
            }
        });
        timer.start(10);
    }
};

// A drag that enters `target` and is dropped there, through the application
// as a real one arrives (filters, parents, the drag's current target).
bool dragAndDrop(QWidget* target, QMimeData* mime) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent goes through QApplication::notify, so event filters on the target see the events
    // just as for a real drag.
    QApplication::sendEvent(target, &enter);
    // A real drop only follows an accepted enter, so a refused enter ends here with false.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT
private slots:
    void sizeAndNameRules_data();
    void sizeAndNameRules();
    void convertedPictureOverLimitIsRefused();
    void pastedImageEntersAsJpeg();
    void droppedPictureFileAsks_data();
    void droppedPictureFileAsks();
    void screenShotButtonRunsTheCapture_data();
    void screenShotButtonRunsTheCapture();
    void dropsOnTheChatWindow_data();
    void dropsOnTheChatWindow();
    void browserListsPicturesAndPreviews();
};

void PicturesTest::sizeAndNameRules_data() {
    QTest::addColumn<QString>("name");
    // The size column also selects how the file is made, as the note says; any other positive size
    // goes through jpegOfSize.
    QTest::addColumn<qint64>("size");  // -1: a small real PNG; 0: no file at all
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("format");
    const QString tooLarge = QStringLiteral("发送图片不能大于512k");
    QTest::newRow("exactly the limit")
        << "a.jpg" << kLimit << true << QString() << QByteArray("jpeg");
    QTest::newRow("one byte more") << "b.JPEG" << kLimit + 1 << false << tooLarge << QByteArray();
    QTest::newRow("not a picture") << "c.txt" << qint64(100) << false << QString() << QByteArray();
    QTest::newRow("png becomes jpeg")
        << "d.png" << qint64(-1) << true << QString() << QByteArray("jpeg");
    // No file is written for this row. The message starts with the not-found text and may carry
    // more after it, hence startsWith below.
    QTest::newRow("vanished file")
        << "e.gif" << qint64(0) << false << QStringLiteral("找不到图片文件：") << QByteArray();
}

void PicturesTest::sizeAndNameRules() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    QFETCH(QString, error);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    QString path = dir.filePath(name);
    if (size == -1) {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        QVERIFY(image.save(path, "PNG"));
    } else if (size > 0) {
        path = jpegOfSize(dir, name, size);
    }
    QString why;
    // An empty result means refusal, and why then holds the reason. A non-picture name is refused
    // with no message.
    const QString prepared = PictureIntake::prepareFile(path, &why);
    QCOMPARE(!prepared.isEmpty(), accepted);
    QVERIFY2(error.isEmpty() ? why.isEmpty() : why.startsWith(error), qPrintable(why));
    if (accepted) {
        QCOMPARE(formatOf(prepared), format);
        // An accepted file is either a new .jpg (the PNG row) or the original path when it is
        // already a JPEG within the limit.
        QVERIFY(prepared.endsWith(QStringLiteral(".jpg")) || prepared == path);
    }
}

void PicturesTest::convertedPictureOverLimitIsRefused() {
    QString why;
    // The 900×900 noise JPEG is over 524288 bytes, so the conversion is refused with the size
    // message. The 60×40 one passes at its own size, and its temporary file is deleted afterwards.
    const QString prepared = PictureIntake::prepareImage(noise(900, 900), &why);
    QVERIFY(prepared.isEmpty());
    QCOMPARE(why, QStringLiteral("发送图片不能大于512k"));
    const QString small = PictureIntake::prepareImage(noise(60, 40), &why);
    QVERIFY2(!small.isEmpty(), qPrintable(why));
    QCOMPARE(QImageReader(small).size(), QSize(60, 40));
    QFile::remove(small);
}

void PicturesTest::pastedImageEntersAsJpeg() {
    ChatWindow chat(QStringLiteral("bob"), false);
    chat.showChat();
    // A half-transparent ARGB image enters as a JPEG of the same 50×40 size and becomes the single
    // Picture segment of split().
    QImage image(50, 40, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255, 128));
    QGuiApplication::clipboard()->setImage(image);
    chat.input()->setFocus();
    chat.input()->paste();
    QCOMPARE(chat.input()->pictures().size(), 1);
    const QString path = chat.input()->pictures().first().path;
    QCOMPARE(formatOf(path), QByteArray("jpeg"));
    QCOMPARE(QImageReader(path).size(), QSize(50, 40));
    const auto segments = chat.input()->split();
    QCOMPARE(segments.size(), 1);
    QCOMPARE(segments.first().kind, RichMessageBox::Segment::Kind::Picture);
    QFile::remove(path);
}

void PicturesTest::droppedPictureFileAsks_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("fileRequests");
    // The names are the object names of PictureActionDialog's buttons. "sendFile" emits
    // sendFileRequested with the file path instead of inserting it, and "cancel" does neither.
    QTest::newRow("insert") << "insertPicture" << 1 << 0;
    QTest::newRow("send as file") << "sendFile" << 0 << 1;
    QTest::newRow("cancel") << "cancel" << 0 << 0;
}

void PicturesTest::droppedPictureFileAsks() {
    QFETCH(QString, button);
    QFETCH(int, pictures);
    QFETCH(int, fileRequests);
    QTemporaryDir dir;
    const QString path = jpegOfSize(dir, QStringLiteral("photo.jpg"), 2000);
    ChatWindow chat(QStringLiteral("bob"), false);
    chat.showChat();
    QSignalSpy asked(chat.pictures(), &ChatPictures::sendFileRequested);
    // Armed before paste(), because paste() blocks inside the modal question until the button is
    // clicked.
    answerNextDialog(button);
    // Dropped and pasted files both end in the input box's mime handling.
    auto* mime = new QMimeData;
    // The clipboard takes ownership of the mime data passed to setMimeData.
    mime->setUrls({QUrl::fromLocalFile(path)});
    QGuiApplication::clipboard()->setMimeData(mime);
    chat.input()->paste();
    QCOMPARE(chat.input()->pictures().size(), pictures);
    QCOMPARE(asked.count(), fileRequests);
    if (fileRequests) QCOMPARE(asked.first().first().toString(), path);
}

void PicturesTest::screenShotButtonRunsTheCapture_data() {
    QTest::addColumn<bool>("hide");
    QTest::addColumn<bool>("take");
    QTest::newRow("window hidden, region taken") << true << true;
    QTest::newRow("window stays, capture cancelled") << false << false;
}

void PicturesTest::screenShotButtonRunsTheCapture() {
    QFETCH(bool, hide);
    QFETCH(bool, take);
    ChatWindow chat(QStringLiteral("bob"), false);
    chat.showChat();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    QPushButton* shot = chat.button(QStringLiteral("shot"));
    // The hide option starts checked and is one of the shot button's actions, which is how it
    // reaches that button's context menu.
    QAction* option = chat.pictures()->hideOnShotOption();
    QCOMPARE(option->text(), QStringLiteral("截屏时隐藏当前窗口"));
    QVERIFY(option->isChecked());
    QVERIFY(shot->actions().contains(option));  // on the button's context menu
    option->setChecked(hide);

    // The overlay runs its own loop until it ends: a timer plays the user.
    bool seen = false, chatShownDuringCapture = true;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        if (seen) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* overlay = qobject_cast<snapframe::CaptureOverlay*>(w);
            if (!overlay || !overlay->isVisible()) continue;
            seen = true;
            chatShownDuringCapture = chat.isVisible();
            if (take) {
                // Drags a frame from (10,10) to (60,50), then double-clicks inside it to take the
                // region. Escape instead ends the capture with nothing taken.
                QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(10, 10));
                QTest::mouseMove(overlay, QPoint(40, 30));
                QTest::mouseMove(overlay, QPoint(60, 50));
                QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(60, 50));
                QTest::mouseDClick(overlay, Qt::LeftButton, {}, QPoint(30, 30));
            } else {
                QTest::keyClick(overlay, Qt::Key_Escape);
            }
        }
    });
    user.start(10);
    QTest::mouseClick(shot, Qt::LeftButton);
    QTRY_VERIFY(seen);
    QCOMPARE(chatShownDuringCapture, !hide);
    // Whether or not it was hidden, the chat is visible again once the capture ends.
    QTRY_VERIFY(chat.isVisible());
    QCOMPARE(chat.input()->pictures().size(), take ? 1 : 0);
    if (take) {
        const QString path = chat.input()->pictures().first().path;
        QCOMPARE(formatOf(path), QByteArray("jpeg"));
        // The inside of the dragged frame: 49 x 39.
        QCOMPARE(QImageReader(path).size(), QSize(49, 39) * chat.devicePixelRatio());
        QFile::remove(path);
    }
}

void PicturesTest::dropsOnTheChatWindow_data() {
    QTest::addColumn<QString>("target");  // "window" or "input"
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("imageData");  // an image dragged from another program
    QTest::addColumn<bool>("group");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QStringList>("sentAsFiles");
    const QStringList none;
    // asked counts PictureActionDialog questions, pictures counts what enters the input box, and
    // sentAsFiles lists file names emitted through fileDropped.
    QTest::newRow("picture file on the window")
        << "window" << QStringList{"photo.jpg"} << false << false << 1 << 1 << none;
    QTest::newRow("picture file on the input box")
        << "input" << QStringList{"photo.jpg"} << false << false << 1 << 1 << none;
    QTest::newRow("png file asks too")
        << "window" << QStringList{"shot.png"} << false << false << 1 << 1 << none;
    QTest::newRow("other file goes to file transfer")
        << "window" << QStringList{"notes.pdf"} << false << false << 0 << 0
        << QStringList{"notes.pdf"};
    // The PDF goes to file transfer while the JPEG still asks once and is inserted.
    QTest::newRow("picture and other file together")
        << "input" << QStringList{"notes.pdf", "photo.jpg"} << false << false << 1 << 1
        << QStringList{"notes.pdf"};
    // The question is asked and answered with insert, and then the size message refuses the
    // picture.
    QTest::newRow("too large picture is refused")
        << "window" << QStringList{"huge.jpg"} << false << false << 1 << 0 << none;
    // Image data with no file asks nothing and enters directly as one picture.
    QTest::newRow("image from another program")
        << "window" << QStringList{} << true << false << 0 << 1 << none;
    QTest::newRow("other file on a group window")
        << "window" << QStringList{"notes.pdf"} << false << true << 0 << 0 << none;
}

void PicturesTest::dropsOnTheChatWindow() {
    QFETCH(QString, target);
    QFETCH(QStringList, files);
    QFETCH(bool, imageData);
    QFETCH(bool, group);
    QFETCH(int, asked);
    QFETCH(int, pictures);
    QFETCH(QStringList, sentAsFiles);
    QTemporaryDir dir;
    QList<QUrl> urls;
    for (const QString& name : files) {
        // Files named huge* get kLimit + 1 bytes so they exceed the limit, and the rest get 2000
        // bytes.
        const qint64 size = name.startsWith(QLatin1String("huge")) ? kLimit + 1 : 2000;
        if (name.endsWith(QLatin1String(".png"))) {
            QImage image(30, 20, QImage::Format_RGB32);
            image.fill(Qt::green);
            QVERIFY(image.save(dir.filePath(name), "PNG"));
        } else {
            jpegOfSize(dir, name, size);
        }
        urls << QUrl::fromLocalFile(dir.filePath(name));
    }
    ChatWindow chat(QStringLiteral("bob"), group);
    chat.showChat();
    QSignalSpy sent(&chat, &ChatWindow::fileDropped);
    // Every question is answered with insertPicture.
    DialogAnswerer answerer(QStringLiteral("insertPicture"));
    QMimeData mime;
    if (!urls.isEmpty()) mime.setUrls(urls);
    if (imageData) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        mime.setImageData(image);
    }
    QWidget* on =
        target == QLatin1String("window") ? static_cast<QWidget*>(&chat) : chat.input()->viewport();
    QVERIFY(dragAndDrop(on, &mime));
    // A too-large picture is refused with the size message.
    const QStringList messages = files.contains(QStringLiteral("huge.jpg"))
                                     ? QStringList{QStringLiteral("发送图片不能大于512k")}
                                     : QStringList{};
    // Dialogs are answered from a timer, so the sum of all outcomes is awaited first and each part
    // is checked after. For the huge.jpg row this is 1 question + 1 message = 2.
    QTRY_COMPARE(
        answerer.asked + sent.count() + chat.input()->pictures().size() + answerer.messages.size(),
        asked + int(sentAsFiles.size()) + pictures + int(messages.size()));
    QCOMPARE(answerer.messages, messages);
    QCOMPARE(answerer.asked, asked);
    QCOMPARE(chat.input()->pictures().size(), pictures);
    QStringList sentNames;
    for (const auto& args : sent) sentNames << QFileInfo(args[0].toString()).fileName();
    QCOMPARE(sentNames, sentAsFiles);
    // Whatever entered the box is a picture format a peer accepts.
    for (const auto& picture : chat.input()->pictures()) {
        // Whatever was inserted, including converted image data, must have a picture name.
        QVERIFY(PictureIntake::isPictureName(picture.path));
    }
}

void PicturesTest::browserListsPicturesAndPreviews() {
    QTemporaryDir dir;
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(dir.filePath(QStringLiteral("a.jpg"))));
    // b.GIF holds PNG data, but the list goes by name alone: it lists a.jpg and b.GIF and leaves
    // out both c.png and d.txt.
    QVERIFY(image.save(dir.filePath(QStringLiteral("b.GIF")), "PNG"));  // named a picture
    QVERIFY(image.save(dir.filePath(QStringLiteral("c.png"))));
    QFile(dir.filePath(QStringLiteral("d.txt"))).open(QIODevice::WriteOnly);

    // With no folder set yet, the browser starts in the system pictures location. The last line
    // resets the folder to empty.
    QCOMPARE(PictureChoiceDialog::lastFolder(),
             QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    PictureChoiceDialog::setLastFolder(dir.path());
    PictureChoiceDialog dialog;
    QStringList listed;
    for (int i = 0; i < dialog.fileList()->count(); ++i)
        listed << dialog.fileList()->item(i)->text();
    QCOMPARE(listed, QStringList({QStringLiteral("a.jpg"), QStringLiteral("b.GIF")}));
    // Opening a folder also records it in the visitedFolders combo box.
    auto* visited = dialog.findChild<QComboBox*>(QStringLiteral("visitedFolders"));
    QVERIFY(visited->findText(dir.path()) >= 0);

    dialog.fileList()->setCurrentRow(0);
    QCOMPARE(dialog.chosenFile(), dir.filePath(QStringLiteral("a.jpg")));
    // The size label reads the selected file's 30×20 dimensions. Turning preview off replaces the
    // image with a text and shows both sizes as 0.
    QCOMPARE(dialog.sizeLabel()->text(), QStringLiteral("宽度：30 象素\n高度：20 象素"));
    QVERIFY(!dialog.preview()->pixmap().isNull());
    dialog.noPreview()->setChecked(true);
    QCOMPARE(dialog.preview()->text(), QStringLiteral("\n\n\n\n      处于非预览状态！"));
    QCOMPARE(dialog.sizeLabel()->text(), QStringLiteral("宽度：0 象素\n高度：0 象素"));
    PictureChoiceDialog::setLastFolder({});
}

QTEST_MAIN(PicturesTest)
#include "test_pictures.moc"
