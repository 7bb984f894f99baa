/*
 * A frameless, always-on-top tool window of fixed size, centred on the primary screen, that
 * subclasses paint over a backdrop and drag with the left button. In translucent mode the backdrop
 * is cleared to transparent. Otherwise the constructor copies the screen once, and paintBackdrop
 * draws the part lying under the window's current position. handleMouse keeps the drag state for
 * the window's own mouse handlers and for any event filter that calls it.
 */
#include "FloatingWindow.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace flickmote {

FloatingWindow::FloatingWindow(bool translucent) : translucent_(translucent) {
    // A tool window the window manager leaves alone: no frame, no taskbar
    // entry, above the other windows (like a popup owned by a hidden dialog).
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                   Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setFixedSize(kWidth, kHeight);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // A 1920 x 1080 screen at the origin has its centre at (959, 539), which places the window at
    // (845, 401). With no screen, the 1024 x 768 rectangle places it at (397, 245).
    move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    if (translucent_) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else if (screen) {
        desktop_ = screen->grabWindow(0).toImage();
    }
}

void FloatingWindow::paintBackdrop(QPainter& p) {
    if (translucent_) {
        // Source mode writes the transparent colour as it is; under the default mode a transparent
        // fill would leave the old pixels in place.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    p.fillRect(rect(), Qt::white);
    if (!desktop_.isNull()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QPoint origin = pos() - (screen ? screen->geometry().topLeft() : QPoint());
        const qreal dpr = desktop_.devicePixelRatio();
        // The source rectangle is in device pixels. At (400, 300) on a screen at the origin with
        // ratio 2, it starts at (800, 600) and spans 456 x 554.
        p.drawImage(rect(), desktop_, QRectF(QPointF(origin) * dpr, QSizeF(size()) * dpr));
    }
}

bool FloatingWindow::handleMouse(QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) {
                dragging_ = true;
                grabOffset_ = m->globalPosition().toPoint() - pos();
            }
            // Every press, the right button included, is consumed, but only the left button starts
            // a drag.
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            // The window itself follows the pointer: no outline is drawn anywhere.
            if (dragging_ && (m->buttons() & Qt::LeftButton)) {
                move(m->globalPosition().toPoint() - grabOffset_);
                // An opaque window repaints so that its slice of the copied desktop matches the
                // new place.
                if (!translucent_) update();
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) dragging_ = false;
            return true;
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

void FloatingWindow::mousePressEvent(QMouseEvent* e) {
    handleMouse(e);
}
void FloatingWindow::mouseMoveEvent(QMouseEvent* e) {
    handleMouse(e);
}
void FloatingWindow::mouseReleaseEvent(QMouseEvent* e) {
    handleMouse(e);
}
void FloatingWindow::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
}

}  // namespace flickmote
