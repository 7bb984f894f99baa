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

ScreenGrab grabScreens();

}  // namespace snapframe
