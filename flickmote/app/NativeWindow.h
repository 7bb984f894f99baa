// Plays a movie with the native renderer at the movie's frame rate, once.
#pragma once

#include <QTimer>

#include "FloatingWindow.h"
#include "flickmote/Movie.h"
#include "flickmote/Renderer.h"
#include "flickmote/Timeline.h"

namespace flickmote {

class NativeWindow : public FloatingWindow {
public:
    NativeWindow(const Movie& movie, bool translucent);

    // True once the last frame was shown or the movie stopped itself.
    bool reachedEnd() const { return ended_; }
    // Called after the first frame has been painted.
    std::function<void()> onFirstFrame;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void tick();

    Stage stage_;
    Renderer renderer_;
    QTimer frames_;
    bool ended_ = false;
    bool painted_ = false;
};

}  // namespace flickmote
