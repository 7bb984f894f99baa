/*
 * Checks the capture overlay by showing it over a patterned image, driving it with synthetic mouse
 * and key events, and checking the selection rectangle, the captured and finished signals, the
 * clipboard, and the info panel's text and position. Each widget test builds a CaptureOverlay from
 * a known image, shows it and waits until it is exposed before sending events. Helper functions
 * build the pattern, compare images pixel by pixel and perform a press, move, release drag. The
 * measure-box cases call measureBoxRect directly with a 1920×1080 screen and need no window.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "snapframe/CaptureOverlay.h"
#include "snapframe/OverlayTexts.h"

using snapframe::CaptureOverlay;

namespace {

// Every pixel differs from its neighbours, so a shifted cut is caught.
QImage patterned(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // Each channel wraps through & 255, so in images wider than 256 pixels the red values repeat;
    // the blue mix still tells neighbours apart.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y * 3) & 255));
    }
    return image;
}

bool samePixels(const QImage& a, const QImage& b) {
    // Sizes are compared first, so images of different sizes fail before any conversion.
    if (a.size() != b.size()) return false;
    // Both sides go to RGB32 so that images in different formats, such as the clipboard's, compare
    // by colour value alone.
    const QImage ca = a.convertToFormat(QImage::Format_RGB32);
    const QImage cb = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < ca.height(); ++y) {
        for (int x = 0; x < ca.width(); ++x) {
            if (ca.pixel(x, y) != cb.pixel(x, y)) return false;
        }
    }
    return true;
}

void drag(QWidget* w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // One move to the midpoint and one to the end point, then the release at the end point.
    QTest::mouseMove(w, (from + to) / 2);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

}  // namespace

class SnapframeTest : public QObject {
    Q_OBJECT
private slots:
    void deliversSelectedPixels_data();
    void deliversSelectedPixels();
    void screenPixelsAtHighDensity();
    void escapeAndRightButtonClearThenEnd_data();
    void escapeAndRightButtonClearThenEnd();
    void doubleClickOutsideSelectionDoesNothing();
    void infoPanelTextFollowsState();
    void infoPanelSwapsCorners();
    void measureBoxPlacement_data();
    void measureBoxPlacement();
};

// A drag from `from` to `to` selects from one pixel past the press point to the
// pointer; then optional adjustments by a handle or by moving the frame; a
// double-click inside delivers the frozen pixels of the selection.
void SnapframeTest::deliversSelectedPixels_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QPoint>("adjustFrom");  // (-1,-1): no adjustment
    QTest::addColumn<QPoint>("adjustTo");
    QTest::addColumn<QRect>("expected");
    const QPoint none(-1, -1);
    // Left = 10 + 1 = 11 and top = 20 + 1 = 21; width = 60 − 11 = 49 and height = 50 − 21 = 29.
    QTest::newRow("plain drag") << QPoint(10, 20) << QPoint(60, 50) << none << none
                                << QRect(11, 21, 49, 29);
    // Dragged backwards, both points lie inside: x runs from 10 to 10 + 51 − 1 = 60.
    QTest::newRow("inverted drag")
        << QPoint(60, 50) << QPoint(10, 20) << none << none << QRect(10, 20, 51, 31);
    // The image is 200×150, so the cut ends at the widget edge: 200 − 151 = 49 wide and 150 − 101
    // = 49 high.
    QTest::newRow("cut at right and bottom edge")
        << QPoint(150, 100) << QPoint(230, 170) << none << none << QRect(151, 101, 49, 49);
    // Bottom-right handle (inside the frame's corner) dragged 20 right, 10 down.
    QTest::newRow("resize by handle") << QPoint(10, 20) << QPoint(60, 50) << QPoint(57, 47)
                                      << QPoint(77, 57) << QRect(11, 21, 69, 39);
    // Dragging the left edge past the right one inverts the frame.
    QTest::newRow("handle past opposite edge") << QPoint(10, 20) << QPoint(60, 50) << QPoint(13, 33)
                                               << QPoint(80, 33) << QRect(60, 21, 18, 29);
    // The press at (30, 30) lies inside the frame; the drag shifts it by (10, 5), from (11, 21) to
    // (21, 26), and the size stays 49×29.
    QTest::newRow("move the frame") << QPoint(10, 20) << QPoint(60, 50) << QPoint(30, 30)
                                    << QPoint(40, 35) << QRect(21, 26, 49, 29);
}

void SnapframeTest::deliversSelectedPixels() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QPoint, adjustFrom);
    QFETCH(QPoint, adjustTo);
    QFETCH(QRect, expected);
    const QImage source = patterned(200, 150);
    CaptureOverlay overlay(source);
    QSignalSpy captured(&overlay, &CaptureOverlay::captured);
    QSignalSpy finished(&overlay, &CaptureOverlay::finished);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    drag(&overlay, from, to);
    if (adjustFrom != QPoint(-1, -1)) drag(&overlay, adjustFrom, adjustTo);
    // Clipped to the widget because the selection can reach past its edge, as in the edge-cut row.
    QCOMPARE(overlay.selection().intersected(overlay.rect()), expected);
    QTest::mouseDClick(&overlay, Qt::LeftButton, {}, overlay.selection().center());
    QCOMPARE(captured.count(), 1);
    QCOMPARE(finished.count(), 1);
    // The first argument of the first emission, read as a QImage.
    const QImage got = captured.first().first().value<QImage>();
    QCOMPARE(got.size(), expected.size());
    QVERIFY(samePixels(got, source.copy(expected)));
    // The clipboard must hold the same pixels as the signal.
    const QImage clip = QGuiApplication::clipboard()->image();
    QVERIFY(samePixels(clip, source.copy(expected)));
}

void SnapframeTest::screenPixelsAtHighDensity() {
    const QImage source = patterned(400, 300);
    // At ratio 2.0 the 400×300 image gives a 200×150 widget.
    CaptureOverlay overlay(source, 2.0);
    QCOMPARE(overlay.size(), QSize(200, 150));
    QSignalSpy captured(&overlay, &CaptureOverlay::captured);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    drag(&overlay, QPoint(9, 19), QPoint(60, 50));
    QTest::mouseDClick(&overlay, Qt::LeftButton, {}, QPoint(30, 30));
    QCOMPARE(captured.count(), 1);
    QVERIFY(samePixels(captured.first().first().value<QImage>(), source.copy(20, 40, 100, 60)));
}

void SnapframeTest::escapeAndRightButtonClearThenEnd_data() {
    QTest::addColumn<bool>("useEscape");
    QTest::newRow("escape") << true;
    QTest::newRow("right button") << false;
}

void SnapframeTest::escapeAndRightButtonClearThenEnd() {
    QFETCH(bool, useEscape);
    CaptureOverlay overlay(patterned(200, 150));
    QSignalSpy captured(&overlay, &CaptureOverlay::captured);
    QSignalSpy finished(&overlay, &CaptureOverlay::finished);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    drag(&overlay, QPoint(10, 20), QPoint(60, 50));
    QVERIFY(overlay.hasSelection());
    const auto cancel = [&] {
        if (useEscape) {
            QTest::keyClick(&overlay, Qt::Key_Escape);
        } else {
            QTest::mouseClick(&overlay, Qt::RightButton, {}, QPoint(100, 100));
        }
    };
    // The first cancel only clears the selection; finished must not fire yet.
    cancel();
    QVERIFY(!overlay.hasSelection());
    QVERIFY(overlay.selection().isNull());
    QCOMPARE(finished.count(), 0);
    // With nothing selected, a second cancel ends the overlay without a capture.
    cancel();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(captured.count(), 0);
}

void SnapframeTest::doubleClickOutsideSelectionDoesNothing() {
    CaptureOverlay overlay(patterned(200, 150));
    QSignalSpy captured(&overlay, &CaptureOverlay::captured);
    QSignalSpy finished(&overlay, &CaptureOverlay::finished);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    drag(&overlay, QPoint(10, 20), QPoint(60, 50));
    // (150, 120) lies outside (11, 21, 49, 29), so nothing is emitted and the selection stays.
    QTest::mouseDClick(&overlay, Qt::LeftButton, {}, QPoint(150, 120));
    QCOMPARE(captured.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(overlay.selection(), QRect(11, 21, 49, 29));
}

void SnapframeTest::infoPanelTextFollowsState() {
    QImage source = patterned(200, 150);
    // A fixed colour at the press point gives a known RGB readout.
    source.setPixel(190, 130, qRgb(0, 0, 255));
    CaptureOverlay overlay(source);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    const QString idle = snapframe::helpText(false, false);
    const QString dragging = snapframe::helpText(true, true);
    const QString selected = snapframe::helpText(false, true);
    QVERIFY(idle.contains(QStringLiteral("按下鼠标左键不放选择截取")));
    QVERIFY(dragging.contains(QStringLiteral("松开鼠标左键确定截取范围")));
    QVERIFY(selected.contains(QStringLiteral("截取范围内双击鼠标左键保存")));
    QCOMPARE(snapframe::helpText(true, false), QString());

    // Before any pointer event: the pixel at the origin and the idle help.
    QCOMPARE(overlay.infoText(), QStringLiteral("\r\n\r\n\r\n ·当前像素RGB (0,0,0)\r\n") + idle);
    // Right of the info panel, which starts at the top left; no help until the drag selects.
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(190, 130));
    QCOMPARE(overlay.infoText(), QStringLiteral("\r\n\r\n\r\n ·当前像素RGB (0,0,255)\r\n"));
    QTest::mouseMove(&overlay, QPoint(196, 140));
    // While the drag is moving, the text ends with the dragging help.
    QVERIFY(overlay.infoText().endsWith(dragging));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(196, 140));
    QVERIFY(overlay.infoText().endsWith(selected));
    QVERIFY(overlay.infoPanel()->text().contains(QStringLiteral("·当前像素RGB")));
    // The label shows the text without carriage returns.
    QVERIFY(!overlay.infoPanel()->text().contains(QLatin1Char('\r')));
}

void SnapframeTest::infoPanelSwapsCorners() {
    CaptureOverlay overlay(patterned(400, 150));
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QLabel* panel = overlay.infoPanel();
    // The panel starts at the top-left corner, 10 pixels in.
    QCOMPARE(panel->pos(), QPoint(10, 10));
    const auto moveOver = [panel] {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), panel->mapToGlobal(QPointF(5, 5)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &move);
    };
    // The first hover leaves the panel where it is; later hovers make it alternate between the
    // corners.
    moveOver();
    QCOMPARE(panel->pos(), QPoint(10, 10));
    moveOver();
    // 220 = widget width 400 − 180.
    QCOMPARE(panel->pos(), QPoint(400 - 180, 10));
    moveOver();
    QCOMPARE(panel->pos(), QPoint(10, 10));
}

void SnapframeTest::measureBoxPlacement_data() {
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("expected");
    // Six lines of height 12 make the box 72 high.
    const int w = 60, h = 12;  // six lines: 72 high
    // Left = 500 + 3 = 503, right = 502 + 60 = 562, bottom = 300 − 4 = 296, and top = 296 − 71 =
    // 225.
    QTest::newRow("right and above")
        << QPoint(500, 300) << QRect(QPoint(503, 225), QPoint(502 + w, 296));
    // Near the right edge the box is mirrored: its right edge is 1900 − 4 = 1896 and its left edge
    // 1896 − 59 = 1837.
    QTest::newRow("mirrored left near right edge")
        << QPoint(1900, 300) << QRect(QPoint(1837, 225), QPoint(1896, 296));
    // With no room for 72 rows above y 72, the box goes below: top = 72 + 3 = 75 and bottom = 75 +
    // 71 = 146.
    QTest::newRow("below near top edge")
        << QPoint(500, 72) << QRect(QPoint(503, 75), QPoint(502 + w, 146));
    // Both are mirrored here: x from 1852 to 1915 − 4 = 1911, and y from 5 + 3 = 8 to 79.
    QTest::newRow("top-right corner: below and left")
        << QPoint(1915, 5) << QRect(QPoint(1852, 8), QPoint(1911, 79));
    (void)h;
}

void SnapframeTest::measureBoxPlacement() {
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);
    QCOMPARE(snapframe::measureBoxRect(pointer, 60, 12, QSize(1920, 1080)), expected);
}

QTEST_MAIN(SnapframeTest)
#include "test_snapframe.moc"
