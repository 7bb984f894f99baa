#include "snapframe/ScreenGrab.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace snapframe {

ScreenGrab grabScreens() {
    ScreenGrab grab;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return grab;
    for (const QScreen* screen : screens) {
        grab.geometry |= screen->geometry();
        grab.devicePixelRatio = std::max(grab.devicePixelRatio, screen->devicePixelRatio());
    }
    const qreal dpr = grab.devicePixelRatio;
    QImage image((QSizeF(grab.geometry.size()) * dpr).toSize(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (QScreen* screen : screens) {
        const QPixmap pixmap = screen->grabWindow(0);
        if (pixmap.isNull()) return {};
        const QRect target(
            (QPointF(screen->geometry().topLeft() - grab.geometry.topLeft()) * dpr).toPoint(),
            (QSizeF(screen->geometry().size()) * dpr).toSize());
        // A screen of the largest ratio is copied pixel for pixel; others are scaled up.
        QImage part = pixmap.toImage();
        part.setDevicePixelRatio(1.0);
        painter.drawImage(target, part);
    }
    painter.end();
    grab.image = image;
    return grab;
}

}  // namespace snapframe
