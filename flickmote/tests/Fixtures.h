// Helpers shared by the tests: reading a written movie, rendering one of its
// frames and comparing pictures.
#pragma once

#include <QImage>

#include "flickmote/MovieReader.h"
#include "flickmote/Renderer.h"
#include "flickmote/Timeline.h"

namespace fixture {

// Frame `index` (0-based, reached by playing) of a movie at its own size.
QImage renderFrame(const QByteArray& swf, int index = 0);

struct Difference {
    int maxLevel = 0;          // largest channel difference of any pixel
    double overTolerance = 0;  // share of pixels with a channel off by more than the tolerance
};
// Compares premultiplied ARGB pixels channel by channel.
Difference compare(const QImage& a, const QImage& b, int tolerance);

// A transparent picture of `size` with a painter in twips, antialiased.
struct Reference {
    explicit Reference(QSize size);
    QImage image;
    QPainter painter;
    QImage done();
};

}  // namespace fixture
