/*
 * Draws the display list of a TimelineState through QPainter, scaling the stage to fit a target
 * rectangle with its aspect kept and centred, or at its own pixel size. Each draw gives the
 * ShapePainter the current stage scale, then walks the list in iterator order. Nested sprites are
 * drawn recursively with their matrix and colour transform composed onto the parent's, and clip
 * layers are done by masking an offscreen layer. writeFrames advances a Stage tick by tick and
 * saves each rendered frame as a numbered PNG.
 */
#include "flickmote/Renderer.h"

#include <QDir>
#include <cmath>

#include "ShapePainter.h"

namespace flickmote {

Renderer::Renderer(const Movie& movie)
    : movie_(movie), shapes_(std::make_unique<ShapePainter>(movie)) {}

Renderer::~Renderer() = default;

// Divides by 20 to turn stage units into pixels, takes the larger uniform scale that still fits,
// and centres the result. A 4000×2000 stage (200×100 px) in a 400×400 target gives s 2, k 0.1, tx
// 0 and ty 100.
QTransform Renderer::stageTransform(const QRectF& frameRect, const QRectF& target) {
    const double w = frameRect.width() / 20.0, h = frameRect.height() / 20.0;
    const double s = std::min(target.width() / w, target.height() / h);
    const double k = s / 20.0;
    const double tx = target.x() + (target.width() - w * s) / 2 - frameRect.x() * k;
    const double ty = target.y() + (target.height() - h * s) / 2 - frameRect.y() * k;
    return QTransform(k, 0, 0, k, tx, ty);
}

void Renderer::render(QPainter& p, const TimelineState& root, const QRectF& target) {
    draw(p, root, stageTransform(movie_.frameRect, target));
}

void Renderer::draw(QPainter& p, const TimelineState& root, const QTransform& stage) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Composing with the painter's existing transform keeps whatever the caller set. The square
    // root of the determinant is the uniform scale factor, 0.1 in the example above.
    const QTransform base = stage * p.worldTransform();
    shapes_->setStageScale(std::sqrt(std::abs(base.determinant())));
    const List& list = root.displayList();
    drawRange(p, list.begin(), list.end(), base, ColorTransform{}, false);
    p.restore();
}

QImage Renderer::renderImage(const TimelineState& root, QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    render(p, root, QRectF(QPointF(0, 0), QSizeF(size)));
    return img;
}

// Each entry's `first` is compared as a depth, and entries are drawn in list order, later ones
// over earlier ones.
void Renderer::drawRange(QPainter& p, List::const_iterator it, List::const_iterator end,
                         const QTransform& parent, const ColorTransform& cx, bool mask) {
    while (it != end) {
        const Instance& in = it->second;
        if (in.clipDepth == 0) {
            drawInstance(p, in, parent, cx, mask);
            ++it;
            continue;
        }
        // A clip layer: the depths it covers are drawn into a layer, which
        // keeps only what lies under the mask's own shape.
        auto last = std::next(it);
        while (last != end && last->first <= in.clipDepth) ++last;
        if (mask) {  // inside a mask only the covered content counts
            drawRange(p, std::next(it), last, parent, cx, true);
            it = last;
            continue;
        }
        // Both layers are the size of the whole device and are drawn back with an identity
        // transform, so they line up with the device pixel for pixel.
        const QSize size(p.device()->width(), p.device()->height());
        QImage content(size, QImage::Format_ARGB32_Premultiplied);
        content.fill(Qt::transparent);
        QImage shape(size, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            QPainter lp(&shape);
            lp.setRenderHints(p.renderHints());
            drawInstance(lp, in, parent, cx, true);
        }
        {
            QPainter lp(&content);
            lp.setRenderHints(p.renderHints());
            drawRange(lp, std::next(it), last, parent, cx, false);
            lp.resetTransform();
            // DestinationIn keeps the content only where the mask layer has coverage, scaled by
            // the mask's alpha.
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.drawImage(0, 0, shape);
        }
        p.save();
        p.resetTransform();
        p.drawImage(0, 0, content);
        p.restore();
        it = last;
    }
}

// A hidden instance, or one whose character is not defined, draws nothing, and so does a character
// that is neither a shape nor a morph when the instance has no sprite. `in.matrix * parent`
// applies the child's matrix first, and the colour transforms compose the same way, inner then
// outer.
void Renderer::drawInstance(QPainter& p, const Instance& in, const QTransform& parent,
                            const ColorTransform& cx, bool mask) {
    if (!in.visible) return;  // hidden by a script
    const auto found = movie_.characters.find(in.character);
    if (found == movie_.characters.end()) return;
    const QTransform world = in.matrix * parent;
    const ColorTransform colour = in.cxform.then(cx);
    if (const auto* s = std::get_if<std::shared_ptr<ShapeDef>>(&found->second)) {
        p.setWorldTransform(world);
        shapes_->paint(p, **s, colour, mask, true);
    } else if (const auto* m = std::get_if<std::shared_ptr<MorphDef>>(&found->second)) {
        // The stored ratio runs 0..65535, so 32768 gives a morph about halfway, at 0.5.
        const ShapeDef shape = (*m)->at(in.ratio / 65535.0);
        p.setWorldTransform(world);
        shapes_->paint(p, shape, colour, mask, false);
    } else if (in.sprite) {
        const List& list = in.sprite->displayList();
        drawRange(p, list.begin(), list.end(), world, colour, mask);
    }
}

// The image is the movie's own pixel size, and the stage's top-left corner is moved to the image's
// origin. A stage starting at x -200 is shifted right by 10 px.
QImage Renderer::renderOwnSize(const TimelineState& root) {
    QImage img(movie_.pixelSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const QPointF origin = movie_.frameRect.topLeft() / 20.0;
    draw(p, root, QTransform(1 / 20.0, 0, 0, 1 / 20.0, -origin.x(), -origin.y()));
    return img;
}

// When `ticks` is given, exactly that many images are written, or 1 if it is 0 or less, and
// `finished` is ignored. Otherwise writing stops when the stage finishes, or after four times the
// frame count: a 12-frame movie gives at most 48 images. Returns how many were written.
int writeFrames(const Movie& movie, const QString& dir, std::optional<int> ticks) {
    if (!QDir().mkpath(dir))
        throw SwfError(QStringLiteral("cannot create %1").arg(dir).toStdString());
    Stage stage(movie);
    Renderer renderer(movie);
    // A movie that jumps back before its last frame would play forever; its
    // first few rounds are written.
    const int limit = ticks ? *ticks : std::max(1, movie.frameCount()) * 4;
    int written = 0;
    for (;;) {
        const QString path = QDir(dir).filePath(
            QStringLiteral("frame-%1.png").arg(written + 1, 4, 10, QLatin1Char('0')));
        // Converted to non-premultiplied ARGB32 before saving.
        if (!renderer.renderOwnSize(stage.root())
                 .convertToFormat(QImage::Format_ARGB32)
                 .save(path, "PNG"))
            throw SwfError(QStringLiteral("cannot write %1").arg(path).toStdString());
        ++written;
        if ((!ticks && stage.finished()) || written >= limit) break;
        stage.advance();
    }
    return written;
}

}  // namespace flickmote
