/*
 * drawFrame() scales a call picture into offscreen_ and asks for a repaint. paintEvent() then
 * copies offscreen_ to the screen. A resize replaces offscreen_ with a black image of the new
 * size.
 */
#include "VideoPane.h"

#include <camcodec/VideoFrame.h>

#include <QPainter>

namespace camwave {

using namespace camcodec;

VideoPane::VideoPane(QWidget* parent) : QWidget(parent) {
    // Each paint covers the whole pane, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // expandedTo keeps the image at least 1x1 even before the widget has a size.
    offscreen_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    offscreen_.fill(Qt::black);
}

void VideoPane::drawFrame(const uint8_t* frame) {
    // The frame is bottom-up; Qt images are top-down.
    const QImage picture = QImage(frame, kFrameWidth, kFrameHeight,
                                  static_cast<qsizetype>(kFrameRowBytes), QImage::Format_BGR888)
                               .mirrored(false, true);
    {
        QPainter painter(&offscreen_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(offscreen_.rect(), picture);
    }
    if (isHidden()) show();
    update();
}

void VideoPane::clear() {
    offscreen_.fill(Qt::black);
    update();
}

void VideoPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, offscreen_);
}

void VideoPane::resizeEvent(QResizeEvent*) {
    // The last picture is dropped and stays black until the next frame.
    offscreen_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    offscreen_.fill(Qt::black);
}

}  // namespace camwave
