#include "snapframe/ScreenGrab.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "snapframe/PortalGrab.h"

namespace snapframe {

namespace {

QRect virtualDesktop() {
    QRect area;
    for (const QScreen* screen : QGuiApplication::screens()) area |= screen->geometry();
    return area;
}

// Every screen read by the window system (X11); null where that is not allowed.
ScreenGrab grabEachScreen() {
    ScreenGrab grab;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return grab;
    grab.geometry = virtualDesktop();
    for (const QScreen* screen : screens)
        grab.devicePixelRatio = std::max(grab.devicePixelRatio, screen->devicePixelRatio());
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

}  // namespace

ScreenGrab fromPortalImage(const QImage& image) {
    ScreenGrab grab;
    if (image.isNull()) return grab;
    grab.geometry = virtualDesktop();
    if (grab.geometry.isEmpty()) grab.geometry = QRect(QPoint(0, 0), image.size());
    // The portal's picture covers the whole desktop in screen pixels.
    grab.devicePixelRatio = std::max(1.0, qreal(image.width()) / grab.geometry.width());
    grab.image = image.convertToFormat(QImage::Format_RGB32);
    return grab;
}

ScreenGrab grabScreens() {
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (!wayland) {
        ScreenGrab grab = grabEachScreen();
        if (!grab.image.isNull()) return grab;
    }
    return fromPortalImage(grabThroughPortal());
}

}  // namespace snapframe
