/*
 * Draws a skin image section into a rectangle as a nine-part grid: fixed corners, with edges and
 * centre stretched or tiled according to the section's stretch mode. tileImage repeats a source
 * rectangle and cuts the last copy to fit.
 */
#include "veneer/NinePart.h"

#include <QPainter>

namespace veneer {

void tileImage(QPainter& painter, const QImage& image, const QRect& source, const QRect& dest) {
    if (source.isEmpty() || dest.isEmpty()) return;
    // Steps by whole source sizes and cuts the last row and column; e.g. a 10-pixel source over 25
    // pixels draws 10, 10 and 5.
    for (int y = dest.top(); y <= dest.bottom(); y += source.height()) {
        const int h = std::min(source.height(), dest.bottom() + 1 - y);
        for (int x = dest.left(); x <= dest.right(); x += source.width()) {
            const int w = std::min(source.width(), dest.right() + 1 - x);
            painter.drawImage(QRect(x, y, w, h), image, QRect(source.topLeft(), QSize(w, h)));
        }
    }
}

void drawNinePart(QPainter& painter, const QImage& image, const ImageSection& s,
                  const QRect& dest) {
    if (image.isNull() || dest.isEmpty()) return;
    // The source rectangle is cut to the image, so a section cannot reach
    // outside its picture whatever the file says.
    const QRect src =
        QRect(QPoint(s.source.left, s.source.top), QPoint(s.source.right - 1, s.source.bottom - 1))
            .intersected(image.rect());
    if (src.isEmpty()) return;
    // Margins are capped so left plus right never exceed the source width, and top plus bottom the
    // height; e.g. width 20 with margins 15 and 15 gives 15 and 5.
    const int ml = std::min(s.margins.left, src.width());
    const int mr = std::min(s.margins.right, src.width() - ml);
    const int mt = std::min(s.margins.top, src.height());
    const int mb = std::min(s.margins.bottom, src.height() - mt);
    // Column and row edges of the source and of the destination.
    const int sx[4] = {src.left(), src.left() + ml, src.right() + 1 - mr, src.right() + 1};
    const int sy[4] = {src.top(), src.top() + mt, src.bottom() + 1 - mb, src.bottom() + 1};
    // The destination uses the same margins, so corners keep their source size and only the middle
    // band changes. A destination narrower than the margins gives a negative middle width, which
    // is skipped below.
    const int dx[4] = {dest.left(), dest.left() + ml, dest.right() + 1 - mr, dest.right() + 1};
    const int dy[4] = {dest.top(), dest.top() + mt, dest.bottom() + 1 - mb, dest.bottom() + 1};
    auto part = [](const int* xs, const int* ys, int c, int r) {
        return QRect(QPoint(xs[c], ys[r]), QPoint(xs[c + 1] - 1, ys[r + 1] - 1));
    };
    const bool hasX[3] = {ml != 0, true, mr != 0};
    const bool hasY[3] = {mt != 0, true, mb != 0};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QRect from = part(sx, sy, c, r);
            const QRect to = part(dx, dy, c, r);
            // Corners are drawn unscaled at their destination's top-left, and only when both
            // adjoining margins are non-zero.
            const bool corner = r != 1 && c != 1;
            if (corner) {
                if (hasX[c] && hasY[r]) painter.drawImage(to.topLeft(), image, from);
                continue;
            }
            if (from.width() <= 0 || from.height() <= 0 || to.width() <= 0 || to.height() <= 0)
                continue;
            // An edge piece is stretched when the mode is all or names that edge, and otherwise
            // tiled; the centre piece matches client.
            Stretch named = Stretch::keStretchClient;
            if (r == 0) named = Stretch::keStretchTop;
            if (r == 2) named = Stretch::keStretchBottom;
            if (c == 0) named = Stretch::keStretchLeft;
            if (c == 2) named = Stretch::keStretchRight;
            if (s.stretch == Stretch::keStretchAll || s.stretch == named) {
                painter.drawImage(to, image, from);
            } else {
                tileImage(painter, image, from, to);
            }
        }
    }
}

}  // namespace veneer
