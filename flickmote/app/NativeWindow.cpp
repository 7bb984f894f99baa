/*
 * Advances a Stage on a precise timer at the movie's clamped frame rate, repainting the renderer's
 * drawing over the backdrop, until the stage finishes.
 */
#include "NativeWindow.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace flickmote {

NativeWindow::NativeWindow(const Movie& movie, bool translucent)
    : FloatingWindow(translucent), stage_(movie), renderer_(movie) {
    ended_ = stage_.finished();
    // A rate of 0 (or a fraction) still shows the frames at one per second at least.
    const double fps = std::clamp(movie.frameRate, 1.0, 120.0);
    frames_.setTimerType(Qt::PreciseTimer);
    // 12 fps gives 83 ms and a rate of 0 gives 1000 ms, while 200 fps is held at 120, which gives
    // 8 ms.
    frames_.setInterval(int(std::lround(1000.0 / fps)));
    connect(&frames_, &QTimer::timeout, this, [this] { tick(); });
    if (!ended_) frames_.start();
}

void NativeWindow::tick() {
    stage_.advance();
    if (stage_.finished()) {
        ended_ = true;
        frames_.stop();
    }
    update();
}

void NativeWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBackdrop(p);
    renderer_.render(p, stage_.root(), QRectF(rect()));
    p.end();
    if (!painted_) {
        painted_ = true;
        if (onFirstFrame) onFirstFrame();
    }
}

}  // namespace flickmote
