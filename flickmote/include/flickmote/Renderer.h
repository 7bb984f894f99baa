// Draws a timeline's display list with QPainter: antialiased, twips to
// pixels, the stage scaled to fit ("show all") and centred in the target.
#pragma once

#include <QImage>
#include <QPainter>
#include <memory>
#include <optional>

#include "flickmote/Movie.h"
#include "flickmote/Timeline.h"

namespace flickmote {

class ShapePainter;

class Renderer {
public:
    explicit Renderer(const Movie& movie);
    ~Renderer();

    // Draws the frame into `target` (device coordinates); the background
    // colour is not drawn, so the stage stays transparent.
    void render(QPainter& p, const TimelineState& root, const QRectF& target);
    // The frame as a premultiplied ARGB image of `size`.
    QImage renderImage(const TimelineState& root, QSize size);
    // The frame at the movie's own size (Movie::pixelSize), one pixel per 20
    // twips from the stage's top left corner, unscaled.
    QImage renderOwnSize(const TimelineState& root);

    // Stage twips to target pixels, keeping the aspect ratio, centred.
    static QTransform stageTransform(const QRectF& frameRect, const QRectF& target);

private:
    void draw(QPainter& p, const TimelineState& root, const QTransform& stage);
    using List = std::map<int, Instance>;
    void drawRange(QPainter& p, List::const_iterator begin, List::const_iterator end,
                   const QTransform& parent, const ColorTransform& cx, bool mask);
    void drawInstance(QPainter& p, const Instance& in, const QTransform& parent,
                      const ColorTransform& cx, bool mask);

    const Movie& movie_;
    std::unique_ptr<ShapePainter> shapes_;
};

// Writes every frame the player would show, as RGBA PNG files at the movie's
// own size named frame-0001.png, frame-0002.png, ... in `dir`: up to the
// main timeline's end or stop, or with `ticks` exactly that many, sprites
// animating on after the main timeline stopped. Returns the number of frames
// written; throws SwfError when a file cannot be written.
int writeFrames(const Movie& movie, const QString& dir, std::optional<int> ticks = std::nullopt);

}  // namespace flickmote
