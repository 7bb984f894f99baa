// Screen grabbing on a real X server (run under xvfb-run): a known picture
// shown on the screen is read back pixel for pixel, and a capture through
// StartCatch delivers exactly the selected pixels of the screen.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "snapframe/CaptureOverlay.h"
#include "snapframe/ScreenGrab.h"
#include "snapframe/snapframe.h"

namespace {

// Every pixel differs from its neighbours, so a shifted cut is caught.
QImage patterned(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 3) & 255, (y * 5) & 255, (x * 7 + y * 3) & 255));
    }
    return image;
}

const QRect kShown(0, 0, 400, 300);

}  // namespace

class X11GrabTest : public QObject {
    Q_OBJECT
    QImage picture_ = patterned(kShown.width(), kShown.height());
    QLabel shown_;

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (run under xvfb-run)");
        shown_.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        shown_.setPixmap(QPixmap::fromImage(picture_));
        shown_.setFixedSize(kShown.size());
        shown_.move(kShown.topLeft());
        shown_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown_));
        // On the screen once the server has drawn it.
        QTRY_COMPARE(snapframe::grabScreens().image.copy(kShown), picture_);
    }

    void grabReadsTheScreensPixels() {
        const snapframe::ScreenGrab grab = snapframe::grabScreens();
        QCOMPARE(grab.devicePixelRatio, 1.0);
        QCOMPARE(grab.geometry, QGuiApplication::primaryScreen()->virtualGeometry());
        QCOMPARE(grab.image.size(), grab.geometry.size());
        QCOMPARE(grab.image.copy(kShown), picture_);
    }

    void captureDeliversTheSelectedScreenPixels() {
        const QRect cut(50, 40, 200, 150);
        bool played = false;
        QRect selected;
        QTimer user;
        connect(&user, &QTimer::timeout, this, [&] {
            if (played) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* overlay = qobject_cast<snapframe::CaptureOverlay*>(w);
                if (!overlay || !overlay->isVisible()) continue;
                played = true;
                QTest::mousePress(overlay, Qt::LeftButton, {}, cut.topLeft());
                QTest::mouseMove(overlay, cut.center());
                QTest::mouseMove(overlay, cut.topLeft() + QPoint(cut.width(), cut.height()));
                QTest::mouseRelease(overlay, Qt::LeftButton, {},
                                    cut.topLeft() + QPoint(cut.width(), cut.height()));
                selected = overlay->selection();
                QTest::mouseDClick(overlay, Qt::LeftButton, {}, cut.center());
            }
        });
        user.start(10);
        QImage taken;
        snapframe::StartCatch(nullptr, [&taken](const QImage& image) { taken = image; });
        QVERIFY(played);
        // The frame's inside, without the dragged border line.
        QCOMPARE(selected, cut.adjusted(1, 1, 0, 0));
        QCOMPARE(taken.convertToFormat(QImage::Format_RGB32), picture_.copy(selected));
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 picture_.copy(selected));
    }
};

QTEST_MAIN(X11GrabTest)
#include "test_x11grab.moc"
