#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ChatPictures.h"
#include "ChatWindow.h"
#include "PictureActionDialog.h"
#include "PictureChoiceDialog.h"
#include "PictureIntake.h"

namespace {

constexpr qint64 kLimit = 524288;

// A file of exactly `size` bytes starting with a real JPEG.
QString jpegOfSize(const QTemporaryDir& dir, const QString& name, qint64 size) {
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
    return QImageReader(path).format();
}

// Clicks a button of the next modal dialog once it is shown.
void answerNextDialog(const QString& buttonName) {
    QTimer::singleShot(0, [buttonName] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* b = QApplication::activeModalWidget()->findChild<QPushButton*>(buttonName);
        QVERIFY(b);
        b->click();
    });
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
    void browserListsPicturesAndPreviews();
};

void PicturesTest::sizeAndNameRules_data() {
    QTest::addColumn<QString>("name");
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
    const QString prepared = PictureIntake::prepareFile(path, &why);
    QCOMPARE(!prepared.isEmpty(), accepted);
    QVERIFY2(error.isEmpty() ? why.isEmpty() : why.startsWith(error), qPrintable(why));
    if (accepted) {
        QCOMPARE(formatOf(prepared), format);
        QVERIFY(prepared.endsWith(QStringLiteral(".jpg")) || prepared == path);
    }
}

void PicturesTest::convertedPictureOverLimitIsRefused() {
    QString why;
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
    answerNextDialog(button);
    // Dropped and pasted files both end in the input box's mime handling.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    QGuiApplication::clipboard()->setMimeData(mime);
    chat.input()->paste();
    QCOMPARE(chat.input()->pictures().size(), pictures);
    QCOMPARE(asked.count(), fileRequests);
    if (fileRequests) QCOMPARE(asked.first().first().toString(), path);
}

void PicturesTest::browserListsPicturesAndPreviews() {
    QTemporaryDir dir;
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(dir.filePath(QStringLiteral("a.jpg"))));
    QVERIFY(image.save(dir.filePath(QStringLiteral("b.GIF")), "PNG"));  // named a picture
    QVERIFY(image.save(dir.filePath(QStringLiteral("c.png"))));
    QFile(dir.filePath(QStringLiteral("d.txt"))).open(QIODevice::WriteOnly);

    QCOMPARE(PictureChoiceDialog::lastFolder(),
             QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    PictureChoiceDialog::setLastFolder(dir.path());
    PictureChoiceDialog dialog;
    QStringList listed;
    for (int i = 0; i < dialog.fileList()->count(); ++i)
        listed << dialog.fileList()->item(i)->text();
    QCOMPARE(listed, QStringList({QStringLiteral("a.jpg"), QStringLiteral("b.GIF")}));
    auto* visited = dialog.findChild<QComboBox*>(QStringLiteral("visitedFolders"));
    QVERIFY(visited->findText(dir.path()) >= 0);

    dialog.fileList()->setCurrentRow(0);
    QCOMPARE(dialog.chosenFile(), dir.filePath(QStringLiteral("a.jpg")));
    QCOMPARE(dialog.sizeLabel()->text(), QStringLiteral("宽度：30 象素\n高度：20 象素"));
    QVERIFY(!dialog.preview()->pixmap().isNull());
    dialog.noPreview()->setChecked(true);
    QCOMPARE(dialog.preview()->text(), QStringLiteral("\n\n\n\n      处于非预览状态！"));
    QCOMPARE(dialog.sizeLabel()->text(), QStringLiteral("宽度：0 象素\n高度：0 象素"));
    PictureChoiceDialog::setLastFolder({});
}

QTEST_MAIN(PicturesTest)
#include "test_pictures.moc"
