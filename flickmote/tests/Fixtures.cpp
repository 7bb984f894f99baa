/*
 * Test helpers built on the native reader, player and renderer. renderFrame plays a movie forward
 * and renders its root at the movie's own size. compare measures two pictures pixel by pixel.
 * Reference paints over a transparent picture and must be closed with done().
 */
#include "Fixtures.h"

#include <cstdlib>

namespace fixture {

QImage renderFrame(const QByteArray& swf, int index) {
    const flickmote::Movie movie = flickmote::readMovie(swf);
    flickmote::Stage stage(movie);
    // Index 0 renders the first frame with no advance; each further index is one more tick.
    for (int i = 0; i < index; ++i) stage.advance();
    flickmote::Renderer renderer(movie);
    return renderer.renderOwnSize(stage.root());
}

Difference compare(const QImage& a0, const QImage& b0, int tolerance) {
    // Both pictures are converted so that images in different formats compare in the same
    // premultiplied space.
    const QImage a = a0.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = b0.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Difference d;
    // A size mismatch is reported as the worst result: level 255, with every pixel over.
    if (a.size() != b.size()) {
        d.maxLevel = 255;
        d.overTolerance = 1;
        return d;
    }
    int over = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // For example, (255,0,0,255) against (250,3,0,255) gives m = 5.
            const int m = std::max(
                {std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                 std::abs(qBlue(la[x]) - qBlue(lb[x])), std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
            d.maxLevel = std::max(d.maxLevel, m);
            if (m > tolerance) ++over;
        }
    }
    d.overTolerance = double(over) / (a.width() * a.height());
    return d;
}

Reference::Reference(QSize size) : image(size, QImage::Format_ARGB32_Premultiplied) {
    image.fill(Qt::transparent);
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // 20 twips make a pixel, so shapes given in twips land on pixels.
    painter.scale(1 / 20.0, 1 / 20.0);
    painter.setPen(Qt::NoPen);
}

QImage Reference::done() {
    // The painter must end before the image is returned.
    painter.end();
    return image;
}

}  // namespace fixture
