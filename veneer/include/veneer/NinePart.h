#pragma once
// Drawing an image section into a destination rectangle: source and
// destination are cut into nine parts by the margins; the corners are
// copied at their own size (each only when both of its margins are
// non-zero); each edge and the centre, when its source part has width and
// height, is stretched over its destination part when the stretch mode is
// keStretchAll or names that part, and tiled otherwise.

#include <QImage>
#include <QRect>

#include "SkinTypes.h"

class QPainter;

namespace veneer {

void drawNinePart(QPainter& painter, const QImage& image, const ImageSection& section,
                  const QRect& dest);

// Tiles `source` (a part of `image`) over `dest` from its top-left corner.
void tileImage(QPainter& painter, const QImage& image, const QRect& source, const QRect& dest);

}  // namespace veneer
