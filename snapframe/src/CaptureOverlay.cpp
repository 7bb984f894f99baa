/*
 * A full-screen widget that paints a frozen screen image and lets the user drag out, resize, move
 * and finally take a rectangular selection. The mouse and key handlers change the shared state
 * (the two corners, selecting_, tracking_, buttonDown_, hasSelection_), then call updateInfo to
 * rebuild the panel text and refresh to repaint. paintEvent draws the frozen image, the frame, its
 * handles and, while the left button is held, the measurement box. hitTest turns a point into edge
 * flags using the nine cells from handleRects. capture cuts the selection out of frozen_ in device
 * pixels, puts it on the clipboard and emits captured, and end then hides the widget and emits
 * finished at most once.
 */
#include "snapframe/CaptureOverlay.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "snapframe/OverlayTexts.h"

namespace snapframe {

namespace {
// Side length, in logical units, of each square handle drawn on the selection frame.
constexpr int kHandle = 7;
// eventFilter places the panel at width() - 180 on the right, which leaves 8 units between this
// 172 width and the right edge.
constexpr QSize kPanelSize(172, 146);
const QColor kMeasureColor(0x93, 0x93, 0x93);
}  // namespace

CaptureOverlay::CaptureOverlay(const QImage& frozen, qreal devicePixelRatio, QWidget* parent)
    : QWidget(parent), frozen_(frozen), dpr_(devicePixelRatio > 0 ? devicePixelRatio : 1.0) {
    // With the ratio set on the image, paintEvent's drawImage at (0,0) covers the widget at its
    // logical size; for example, a 3840x2160 image at ratio 2 fills 1920x1080.
    frozen_.setDevicePixelRatio(dpr_);
    // Every paint starts by drawing the whole frozen image, so Qt does not need to clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events must arrive even with no button down, because the hover cursor shapes and the
    // panel's pixel line depend on them.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    resize((QSizeF(frozen_.size()) / dpr_).toSize());
    panel_ = new QLabel(this);
    panel_->setObjectName(QStringLiteral("infoPanel"));
    // The panel keeps its width and grows downwards when the help needs more lines.
    panel_->setFixedWidth(kPanelSize.width());
    panel_->setMinimumHeight(kPanelSize.height());
    QFont panelFont = panel_->font();
    panelFont.setPixelSize(11);
    panel_->setFont(panelFont);
    panel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    panel_->setWordWrap(false);
    panel_->setMouseTracking(true);
    // The panel has to receive mouse moves itself so that the event filter installed below can see
    // them.
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    panel_->setStyleSheet(QStringLiteral(
        "QLabel#infoPanel { color: #1a1a1a; border: 1px solid #6b8fb5;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f8fc, stop:1 #d6e4f2); }"));
    panel_->move(10, 10);
    panel_->installEventFilter(this);
    // Fills the panel for the point (0,0) so it has text before the first mouse move.
    updateInfo(QPoint(0, 0));
    panel_->adjustSize();
}

// The corners may be in any order: corner1 (50,40) and corner2 (10,90) give QRect(10,40,40,50).
// Because right and bottom are exclusive, the width is r - l, and corners that share an x or a y
// give an empty rect.
QRect CaptureOverlay::selection() const {
    if (!hasSelection_) return {};
    const int l = std::min(corner1_.x(), corner2_.x());
    const int r = std::max(corner1_.x(), corner2_.x());
    const int t = std::min(corner1_.y(), corner2_.y());
    const int b = std::max(corner1_.y(), corner2_.y());
    return QRect(l, t, r - l, b - t);
}

QList<QRect> CaptureOverlay::handleRects() const {
    const QRect s = selection();
    if (s.isEmpty()) return {};
    // There are three positions on each axis: flush left, centred, and flush with the exclusive
    // right edge. For left 10 and width 100 the xs are 10, 56 and 103.
    const int xs[] = {s.left(), s.left() + (s.width() - kHandle) / 2,
                      s.left() + s.width() - kHandle};
    const int ys[] = {s.top(), s.top() + (s.height() - kHandle) / 2,
                      s.top() + s.height() - kHandle};
    QList<QRect> out;
    for (int y : ys) {
        for (int x : xs) out.append(QRect(x, y, kHandle, kHandle));
    }
    return out;  // row by row; index 4 is the middle and is not a handle
}

// Handles are checked before the interior, and the middle cell is skipped so that a press there
// moves the frame. The edges table follows handleRects' row-by-row order. When handles overlap on
// a small selection, the first match in that order wins.
int CaptureOverlay::hitTest(QPoint p) const {
    const QRect s = selection();
    if (s.isEmpty()) return None;
    const QList<QRect> h = handleRects();
    const int edges[] = {Left | Top, Top,           Right | Top, Left,          None,
                         Right,      Left | Bottom, Bottom,      Right | Bottom};
    for (int i = 0; i < h.size(); ++i) {
        if (i != 4 && h[i].contains(p)) return edges[i];
    }
    return s.contains(p) ? Move : None;
}

void CaptureOverlay::clearSelection() {
    hasSelection_ = false;
    corner1_ = corner2_ = QPoint(-1, -1);
}

// The logical pointer is scaled to image pixels, so (100,50) at ratio 1.5 reads pixel (150,75). A
// point off the image shows as black. infoText_ keeps the "\r\n" line breaks, while the label only
// gets the '\n'.
void CaptureOverlay::updateInfo(QPoint pointer) {
    QColor color(Qt::black);
    const QPoint px = (QPointF(pointer) * dpr_).toPoint();
    if (frozen_.rect().contains(px)) color = frozen_.pixelColor(px);
    infoText_ = pixelLine(color) + helpText(selecting_, hasSelection_);
    QString shown = infoText_;
    shown.remove(QLatin1Char('\r'));
    panel_->setText(shown);
    panel_->adjustSize();
}

void CaptureOverlay::refresh() {
    // The panel is left out so it does not flicker.
    update(QRegion(rect()) - QRegion(panel_->geometry()));
}

// The 1-pixel frame is drawn one unit short so it stays inside the exclusive right and bottom
// edges. The measurement box is painted first, so the frame and handles lie on top of it.
void CaptureOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), frozen_);
    if (!hasSelection_) return;
    if (buttonDown_) paintMeasureBox(painter);
    const QRect s = selection();
    painter.setPen(QPen(QColor(0, 120, 215), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(s.adjusted(0, 0, -1, -1));
    const QList<QRect> h = handleRects();
    for (int i = 0; i < h.size(); ++i) {
        if (i != 4) painter.fillRect(h[i], QColor(0, 120, 215));
    }
}

// The line height includes leading, and the box width comes from a sample string. measureBoxRect
// sizes the box for six lines. The frame is given in widget coordinates, but the pointer is mapped
// to global coordinates.
void CaptureOverlay::paintMeasureBox(QPainter& painter) const {
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    painter.setFont(font);
    const QFontMetrics fm(font);
    const int h = fm.height() + fm.leading();
    const int w = fm.horizontalAdvance(QStringLiteral("顶点位置  "));
    const QRect box = measureBoxRect(pointer_, w, h, size());
    painter.setPen(kMeasureColor);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    const QStringList lines = measureLines(selection(), mapToGlobal(pointer_));
    int y = box.top() + 2;
    for (const QString& line : lines) {
        painter.drawText(QRect(box.left(), y, w, h),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, line);
        y += h;
    }
}

// The right button clears an existing selection, or ends the capture when there is none. A left
// press with no selection starts a new drag. With a selection, a press on a handle or inside it
// starts tracking from the current rect. A press outside the selection only sets buttonDown_.
void CaptureOverlay::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    pointer_ = p;
    if (event->button() == Qt::RightButton) {
        if (hasSelection_) {
            clearSelection();
            updateInfo(p);
            refresh();
        } else {
            end();
        }
        return;
    }
    // Middle and other buttons are ignored without touching any state.
    if (event->button() != Qt::LeftButton) return;
    buttonDown_ = true;
    const int hit = hitTest(p);
    if (!hasSelection_) {
        press_ = p;
        selecting_ = true;
    } else if (hit != None) {
        tracking_ = hit;
        press_ = p;
        trackStart_ = selection();
    }
    updateInfo(p);
    refresh();
}

void CaptureOverlay::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    pointer_ = p;
    if (selecting_) {
        // The first corner sits one unit right of and below the press point: pressing at (10,10)
        // and moving to (60,40) gives corners (11,11) and (60,40), a 49x29 selection.
        corner1_ = press_ + QPoint(1, 1);
        corner2_ = p;
        hasSelection_ = true;
        refresh();
    } else if (tracking_ != None) {
        // The rect is rebuilt from trackStart_ plus the offset since the press. Dragging the Right
        // handle 20 units on a rect with left 10 and width 100 gives r = 130. A Move shifts all
        // four edges.
        const QPoint d = p - press_;
        int l = trackStart_.left();
        int t = trackStart_.top();
        int r = trackStart_.left() + trackStart_.width();
        int b = trackStart_.top() + trackStart_.height();
        if (tracking_ == Move) {
            l += d.x(), r += d.x(), t += d.y(), b += d.y();
        } else {
            if (tracking_ & Left) l += d.x();
            if (tracking_ & Right) r += d.x();
            if (tracking_ & Top) t += d.y();
            if (tracking_ & Bottom) b += d.y();
        }
        // Dragging an edge over the opposite one inverts the frame; selection()
        // orders the corners again.
        corner1_ = QPoint(l, t);
        corner2_ = QPoint(r, b);
        refresh();
    } else if (!buttonDown_) {
        // Only while hovering with no button held does the cursor follow what lies under the
        // pointer.
        const int hit = hitTest(p);
        if (hit == (Left | Top) || hit == (Right | Bottom)) {
            setCursor(Qt::SizeFDiagCursor);
        } else if (hit == (Right | Top) || hit == (Left | Bottom)) {
            setCursor(Qt::SizeBDiagCursor);
        } else if (hit == Left || hit == Right) {
            setCursor(Qt::SizeHorCursor);
        } else if (hit == Top || hit == Bottom) {
            setCursor(Qt::SizeVerCursor);
        } else if (hit == Move) {
            setCursor(Qt::SizeAllCursor);
        } else {
            setCursor(Qt::CrossCursor);
        }
    }
    // Runs on every move, hovering included, so the pixel line follows the pointer.
    updateInfo(p);
}

void CaptureOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A release resets all drag state, so the next move neither extends nor tracks the selection.
    buttonDown_ = false;
    selecting_ = false;
    tracking_ = None;
    // A click without a drag leaves no selection behind.
    if (hasSelection_ && selection().isEmpty()) clearSelection();
    updateInfo(event->position().toPoint());
    refresh();
}

void CaptureOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // A double-click inside the selection takes it. Anything else is handled as an ordinary press,
    // since the double-click event stands in for the second press.
    if (event->button() == Qt::LeftButton && hasSelection_ && selection().contains(p)) {
        capture();
        return;
    }
    mousePressEvent(event);
}

void CaptureOverlay::keyPressEvent(QKeyEvent* event) {
    // Only Escape is handled here; other keys go to QWidget's default handling.
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (hasSelection_) {
        clearSelection();
        // Escape can arrive mid-drag, and leaving selecting_ set would rebuild the selection on
        // the next move.
        selecting_ = false;
        updateInfo(pointer_);
        refresh();
    } else {
        end();
    }
}

void CaptureOverlay::capture() {
    // The selection is clipped to the widget and then scaled to image pixels: (10,20,100,50) at
    // ratio 2 becomes (20,40,200,100). It is clipped again to the image to absorb rounding. An
    // empty result returns without ending the capture.
    const QRect s = selection().intersected(rect());
    if (s.isEmpty()) return;
    const QRect pixels((QPointF(s.topLeft()) * dpr_).toPoint(), (QSizeF(s.size()) * dpr_).toSize());
    QImage image = frozen_.copy(pixels.intersected(frozen_.rect()));
    // With a ratio of 1, the delivered image reports its pixel size as its size.
    image.setDevicePixelRatio(1.0);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
    emit captured(image);
    end();
}

void CaptureOverlay::end() {
    // Both capture and closeEvent call end, and this guard keeps finished from being emitted a
    // second time.
    if (ended_) return;
    ended_ = true;
    hide();
    emit finished();
}

void CaptureOverlay::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    end();
}

bool CaptureOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::MouseMove) {
        // The panel moves out of the pointer's way, swapping between the two top corners.
        panelLeft_ = !panelLeft_;
        // Each move over the panel toggles it between (10,10) and (width() - 180, 10). The event
        // is consumed, and the whole overlay is repainted so the panel's old spot is drawn again.
        panel_->move(panelLeft_ ? QPoint(10, 10) : QPoint(width() - 180, 10));
        update();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace snapframe
