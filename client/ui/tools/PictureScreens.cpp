// Writes the screenshots of the screen-shot path: the capture overlay with a
// selection being adjusted, and a chat window showing a sent screen shot.
// Usage: zevi-picture-screens <output folder>   (QT_QPA_PLATFORM=offscreen is enough)
#include <snapframe/CaptureOverlay.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include "AssetPaths.h"
#include "ChatPictures.h"
#include "ChatWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    AssetPaths::setProgramFolder(QCoreApplication::applicationDirPath());

    // A desktop to cut from: a chat window over a plain background.
    ChatWindow chat(QStringLiteral("bob"), false);
    chat.showChat();
    chat.appendLine(
        QStringLiteral("bob  12:01:07\r\n"), false,
        {{RichMessageBox::Segment::Kind::Text, QStringLiteral("能截个图给我看看吗？")}});
    QTest::qWait(300);
    QImage desktop(1024, 640, QImage::Format_RGB32);
    desktop.fill(QColor(58, 110, 165));
    {
        QPainter p(&desktop);
        p.drawPixmap(380, 80, chat.grab());
    }

    snapframe::CaptureOverlay overlay(desktop);
    QImage taken;
    QObject::connect(&overlay, &snapframe::CaptureOverlay::captured,
                     [&taken](const QImage& image) { taken = image; });
    overlay.show();
    if (!QTest::qWaitForWindowExposed(&overlay)) return 1;
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(385, 85));
    QTest::mouseMove(&overlay, QPoint(600, 300));
    QTest::mouseMove(&overlay, QPoint(700, 360));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(700, 360));
    // Hold the button on the bottom-right handle, so the measurement box shows.
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(697, 357));
    QTest::mouseMove(&overlay, QPoint(740, 400));
    if (!overlay.grab().save(out.filePath(QStringLiteral("capture-overlay.png")))) return 1;
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(740, 400));
    QTest::mouseDClick(&overlay, Qt::LeftButton, {}, QPoint(500, 200));
    if (taken.isNull()) return 1;

    // The screen shot enters the input box and is sent.
    chat.pictures()->insertImage(taken);
    chat.setSender([&chat](const ChatWindow::Segments& segments) {
        chat.appendLine(QStringLiteral("我  12:01:30\r\n"), true, segments);
        return ChatWindow::SendOutcome::Sent;
    });
    chat.input()->insertPlainText(QStringLiteral("你看："));
    chat.send();
    chat.resize(640, 560);
    QTest::qWait(300);
    return chat.grab().save(out.filePath(QStringLiteral("chat-sent-screenshot.png"))) ? 0 : 1;
}
