#pragma once

#include <QImage>
#include <QRect>

namespace snapframe {

// Every screen of the virtual desktop in one image of screen pixels.
struct ScreenGrab {
    QImage image;  // null when a screen could not be grabbed
    qreal devicePixelRatio = 1.0;
    QRect geometry;  // the virtual desktop in logical coordinates
};

// On X11 each screen is read directly; on Wayland, or when that gives
// nothing, the desktop portal is asked for a picture of the whole desktop.
ScreenGrab grabScreens();
// A portal's picture of the whole desktop as a grab of the current screens.
ScreenGrab fromPortalImage(const QImage& image);

}  // namespace snapframe
