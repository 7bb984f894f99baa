// Each kind of drawing tag rendered natively and compared pixel by pixel with
// the picture QPainter draws directly from the fixture's known shapes.
//
// Tolerance: a pixel matches when each premultiplied channel is within 12
// levels; at most 1.5 % of the pixels (antialiased edges, where the curved
// outlines of the file and the reference's exact ellipse differ by a fraction
// of a pixel) may differ by more.
#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>

#include "Fixtures.h"
#include "SwfWriter.h"

using namespace fixture;
using flickmote::ColorTransform;

namespace {

// Shared by every comparison in this file; the fractional-stage test applies it too but allows no
// pixel at all above it.
constexpr int kTolerance = 12;
constexpr double kEdgeShare = 0.015;
// At 20 twips per pixel, the 800-twip rectangles used by the cases cover the whole 40-pixel stage.
const QSize kStage(40, 40);  // 800 x 800 twips

// Red steps 40 per column and green 60 per row, wrapping modulo 256, so a texel drawn one place
// off differs from its neighbour far beyond the tolerance.
QImage pattern(int w, int h, bool alpha) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgba((x * 40) % 256, (y * 60) % 256, ((x + y) * 25) % 256,
                               alpha ? 60 + 15 * x : 255));
    return img;
}

// Opaque RGB32 with gentle steps: for the 16 x 16 fixture red runs from 40 to 190 and green from
// 200 down to 80, so no channel wraps.
QImage smoothPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(40 + 10 * x, 200 - 8 * y, 120));
    return img;
}

// One movie with a single shape (id 1) placed at depth 1.
QByteArray oneShape(int version, const ShapeBuilder& s,
                    std::function<void(SwfWriter&)> before = {}) {
    SwfWriter w(kStage);
    w.background(Qt::white);
    if (before) before(w);
    w.shape(1, version, s, QRect(0, 0, 800, 800));
    w.place(1, 1);
    w.showFrame();
    return w.finish();
}

// `movie` builds the file bytes, `reference` paints the expected picture in twips, and `frame` is
// the index of the frame to render, 0 being the first.
struct Case {
    const char* name;
    std::function<QByteArray()> movie;
    std::function<void(QPainter&)> reference;
    int frame = 0;
};

QPainterPath circlePath(QPointF c, double r) {
    QPainterPath p;
    p.addEllipse(c, r, r);
    return p;
}

// Encoded once and kept in a static, so the movie and the reference decode the very same bytes and
// JPEG loss cancels out of the comparison.
const QByteArray& jpegFixture() {
    static const QByteArray j = jpegBytes(smoothPicture(16, 16), 95);
    return j;
}

// Converted to ARGB32 so that the JPEG3 case can give the decoded pixels alpha with setPixel.
QImage decodedJpeg() {
    return QImage::fromData(jpegFixture()).convertToFormat(QImage::Format_ARGB32);
}

// One byte per pixel, row by row, growing 16 per column from 0 to 240; values above 127 are stored
// through char but keep their byte value.
QByteArray alphaRamp(int w, int h) {
    QByteArray a;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) a.append(char(x * 16));
    return a;
}

// A bitmap (id 2) filling an 800-twip square at 2 pixels per bitmap pixel, or 1:1.
ShapeBuilder bitmapSquare(int type = 0x43, double pixelsPerTexel = 2) {
    // Version-3 shape; `type` is passed to the bitmap fill unchanged.
    ShapeBuilder s(3);
    // k is twips per texel: 2 pixels per texel gives 40 twips, so the 16-texel square is 640 twips
    // or 32 pixels wide; at 1:1 it is 320 twips or 16 pixels.
    const double k = 20 * pixelsPerTexel;
    s.rect(QRect(0, 0, int(16 * k), int(16 * k)), s.bitmap(2, QTransform(k, 0, 0, k, 0, 0), type));
    return s;
}

void drawBitmap(QPainter& p, const QImage& img, double pixelsPerTexel) {
    p.save();
    // The same scale as the fill matrix in bitmapSquare, so each texel lands on the pixels the
    // fill puts it on; save and restore keep the scale from reaching later drawing.
    p.scale(20 * pixelsPerTexel, 20 * pixelsPerTexel);
    p.drawImage(0, 0, img);
    p.restore();
}

// The gradient square (-16384..16384) stretched over the 800-twip stage.
QTransform acrossStage() {
    // Scale 800/32768 maps the 32768-unit gradient square to 800 twips, and the 400 offset moves
    // -16384 to 0 and 16384 to 800.
    return QTransform(800.0 / 32768, 0, 0, 800.0 / 32768, 400, 400);
}

// A horizontal sRGB ramp from `a` at x0 to `b` at x1 (twips).
void fillRamp(QPainter& p, int x0, int x1, const QColor& a, const QColor& b) {
    // Only the band from x0 to x1 is filled, over the full 800-twip height; outside the band the
    // gradient's end colours would be padded, so each call must cover just its own stretch.
    QLinearGradient g(x0, 0, x1, 0);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(QRect(x0, 0, x1 - x0, 800), g);
}

// One sRGB channel blended in linear light.
int linearLightMix(int a, int b, double t) {
    // Standard sRGB decoding: a linear segment near black, a 2.4 power curve above it.
    auto linear = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Interpolation happens on the linear values, and the result is encoded back to sRGB. For
    // example, 255 to 0 at t = 0.5 gives linear 0.5, which encodes to about 0.735, so 188 rather
    // than the 128 an sRGB blend would give.
    const double l = linear(a) + (linear(b) - linear(a)) * t;
    const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return int(std::lround(s * 255));
}

// A new list is built on each call; tests and the suite registration both pick cases by their
// index in this order.
std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"DefineShape solid fill",
                 [] {
                     ShapeBuilder s(1);
                     s.rect(QRect(100, 200, 400, 300), s.solid(QColor(200, 30, 30)));
                     return oneShape(1, s);
                 },
                 [](QPainter& p) { p.fillRect(QRect(100, 200, 400, 300), QColor(200, 30, 30)); }});
    c.push_back({"DefineShape2 curved edges",
                 [] {
                     // The circle is drawn from curved edges while the reference draws an exact
                     // ellipse, so the two outlines part by a fraction of a pixel at the rim,
                     // which kEdgeShare allows for.
                     ShapeBuilder s(2);
                     s.circle({400, 400}, 300, s.solid(QColor(20, 160, 60)));
                     return oneShape(2, s);
                 },
                 [](QPainter& p) {
                     p.setBrush(QColor(20, 160, 60));
                     p.drawEllipse(QPointF(400, 400), 300, 300);
                 }});
    c.push_back({"DefineShape2 new styles midway",
                 [] {
                     ShapeBuilder s(2);
                     s.rect(QRect(0, 0, 300, 300), s.solid(Qt::red));
                     // The second rectangle uses a fill defined after the style change; both
                     // squares must appear in their own colours.
                     s.newStyles();
                     s.rect(QRect(400, 400, 300, 300), s.solid(Qt::blue));
                     return oneShape(2, s);
                 },
                 [](QPainter& p) {
                     p.fillRect(QRect(0, 0, 300, 300), Qt::red);
                     p.fillRect(QRect(400, 400, 300, 300), Qt::blue);
                 }});
    c.push_back({"DefineShape3 alpha fill and line",
                 [] {
                     ShapeBuilder s(3);
                     s.rect(QRect(200, 200, 400, 400), s.solid(QColor(0, 0, 255, 128)),
                            s.line(40, Qt::black));
                     return oneShape(3, s);
                 },
                 [](QPainter& p) {
                     p.fillRect(QRect(200, 200, 400, 400), QColor(0, 0, 255, 128));
                     // The reference assumes a version-3 line is drawn with round caps and joins;
                     // the 40-twip width is 2 pixels.
                     QPen pen(Qt::black, 40, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                     p.setPen(pen);
                     p.setBrush(Qt::NoBrush);
                     p.drawRect(QRect(200, 200, 400, 400));
                 }});
    c.push_back({"DefineShape4 square caps",
                 [] {
                     ShapeBuilder s(4);
                     // The reference expects the arguments 2 and 1 to give square caps and bevel
                     // joins, so the 80-twip line reaches 40 twips beyond each end point.
                     const int l = s.line2(80, QColor(250, 120, 0, 200), 2, 1);
                     s.moveTo({150, 400}, 0, 0, l);
                     s.lineTo({650, 400});
                     return oneShape(4, s);
                 },
                 [](QPainter& p) {
                     p.setPen(QPen(QColor(250, 120, 0, 200), 80, Qt::SolidLine, Qt::SquareCap,
                                   Qt::BevelJoin));
                     p.drawLine(QPointF(150, 400), QPointF(650, 400));
                 }});
    c.push_back(
        {"linear gradient",
         [] {
             ShapeBuilder s(3);
             // Same mapping as acrossStage: the ramp runs from red at x 0 to blue at x 800.
             const QTransform m(800.0 / 32768, 0, 0, 800.0 / 32768, 400, 400);
             s.rect(QRect(0, 0, 800, 800), s.gradient(0x10, m, {{0, Qt::red}, {255, Qt::blue}}));
             return oneShape(3, s);
         },
         [](QPainter& p) {
             QLinearGradient g(0, 0, 800, 0);
             g.setColorAt(0, Qt::red);
             g.setColorAt(1, Qt::blue);
             p.fillRect(QRect(0, 0, 800, 800), g);
         }});
    c.push_back(
        {"radial gradient",
         [] {
             ShapeBuilder s(3);
             // 400/16384 makes gradient radius 16384 equal to 400 twips, so the circle touches the
             // stage edges; the middle stop at ratio 128 sits at 128/255 of the radius.
             const QTransform m(400.0 / 16384, 0, 0, 400.0 / 16384, 400, 400);
             s.rect(QRect(0, 0, 800, 800),
                    s.gradient(0x12, m,
                               {{0, Qt::yellow}, {128, QColor(0, 128, 0, 128)}, {255, Qt::black}}));
             return oneShape(3, s);
         },
         [](QPainter& p) {
             QRadialGradient g(QPointF(400, 400), 400);
             g.setColorAt(0, Qt::yellow);
             g.setColorAt(128 / 255.0, QColor(0, 128, 0, 128));
             g.setColorAt(1, Qt::black);
             p.fillRect(QRect(0, 0, 800, 800), g);
         }});
    c.push_back({"focal gradient",
                 [] {
                     ShapeBuilder s(4);
                     const QTransform m(400.0 / 16384, 0, 0, 400.0 / 16384, 400, 400);
                     s.rect(QRect(0, 0, 800, 800),
                            s.gradient(0x13, m, {{0, Qt::white}, {255, Qt::darkBlue}}, 0.5));
                     return oneShape(4, s);
                 },
                 [](QPainter& p) {
                     QRadialGradient g(QPointF(400, 400), 400, QPointF(600, 400));
                     g.setColorAt(0, Qt::white);
                     g.setColorAt(1, Qt::darkBlue);
                     p.fillRect(QRect(0, 0, 800, 800), g);
                 }});
    // Gradients across the stage from x 0 to 800 twips: ratio 102 lies at
    // pixel 16 and 204 at pixel 32, so steps fall on pixel boundaries.
    c.push_back(
        {"linear gradient blended in linear RGB",
         [] {
             ShapeBuilder s(3);
             s.rect(QRect(0, 0, 800, 800),
                    s.gradient(0x10, acrossStage(), {{0, Qt::red}, {255, Qt::blue}}, 0, 0, 1));
             return oneShape(3, s);
         },
         [](QPainter& p) {
             // The gradient is sampled at each pixel's centre and blended in linear light. Column
             // 19, for example, takes t = 19.5 / 40 = 0.4875.
             for (int x = 0; x < 40; ++x) {
                 const double t = (x + 0.5) / 40;
                 p.fillRect(QRect(x * 20, 0, 20, 800),
                            QColor(linearLightMix(255, 0, t), 0, linearLightMix(0, 255, t)));
             }
         }});
    c.push_back(
        {"gradient stops sharing a ratio make a hard step",
         [] {
             ShapeBuilder s(3);
             s.rect(
                 QRect(0, 0, 800, 800),
                 s.gradient(0x10, acrossStage(),
                            {{0, Qt::red}, {102, Qt::yellow}, {102, Qt::blue}, {255, Qt::green}}));
             return oneShape(3, s);
         },
         [](QPainter& p) {
             // There is no blend between yellow and blue: the two ramps meet with a hard step at
             // 320 twips (pixel 16).
             fillRamp(p, 0, 320, Qt::red, Qt::yellow);
             fillRamp(p, 320, 800, Qt::blue, Qt::green);
         }});
    c.push_back(
        {"gradient stops taken in the order written",
         [] {
             ShapeBuilder s(3);
             s.rect(
                 QRect(0, 0, 800, 800),
                 s.gradient(0x10, acrossStage(),
                            {{0, Qt::red}, {204, Qt::green}, {102, Qt::blue}, {255, Qt::yellow}}));
             return oneShape(3, s);
         },
         [](QPainter& p) {
             // The blue stop lies below the green one: it starts where green ends.
             fillRamp(p, 0, 640, Qt::red, Qt::green);
             // From 640 twips (ratio 204) the ramp runs from the blue stop to the last, yellow,
             // one.
             fillRamp(p, 640, 800, Qt::blue, Qt::yellow);
         }});
    c.push_back({"DefineShape4 non-zero fill rule fills overlaps",
                 [] {
                     ShapeBuilder s(4);
                     // Both squares share one fill, so where they overlap, from 300 to 500 twips,
                     // the reference expects it filled as well.
                     const int f = s.solid(QColor(30, 90, 200));
                     s.rect(QRect(100, 100, 400, 400), f);
                     s.rect(QRect(300, 300, 400, 400), f);
                     SwfWriter w(kStage);
                     // The last argument 0x04 is passed to the shape tag as is.
                     w.shape(1, 4, s, QRect(100, 100, 600, 600), 0x04);
                     w.place(1, 1);
                     w.showFrame();
                     return w.finish();
                 },
                 [](QPainter& p) {
                     p.fillRect(QRect(100, 100, 400, 400), QColor(30, 90, 200));
                     p.fillRect(QRect(300, 300, 400, 400), QColor(30, 90, 200));
                 }});
    c.push_back({"non-scaling line keeps its width in a scaled shape",
                 [] {
                     ShapeBuilder s(4);
                     // The two true flags are the ones the test name relies on to keep the 20-twip
                     // width under the 8x scale placed below.
                     const int l = s.line2(20, Qt::black, 1, 1, true, true);
                     s.moveTo({0, 50}, 0, 0, l);
                     s.lineTo({100, 50});
                     SwfWriter w(kStage);
                     w.shape(1, 4, s, QRect(0, 40, 100, 20), 0x02);
                     // x 0..100 maps to 0..800 and y 50 to 8 * 50 + 10 = 410, so the reference
                     // draws a 1-pixel line at 410 with flat ends.
                     w.place(1, 1, QTransform(8, 0, 0, 8, 0, 10));
                     w.showFrame();
                     return w.finish();
                 },
                 [](QPainter& p) {
                     p.setPen(QPen(Qt::black, 20, Qt::SolidLine, Qt::FlatCap));
                     p.drawLine(QPointF(0, 410), QPointF(800, 410));
                 }});
    c.push_back({"DefineBitsLossless 24-bit bitmap fill",
                 [] {
                     return oneShape(3, bitmapSquare(), [](SwfWriter& w) {
                         // The bitmap is stored without alpha, so the reference draws the same
                         // opaque pattern.
                         w.lossless(2, pattern(16, 16, false), false);
                     });
                 },
                 [](QPainter& p) { drawBitmap(p, pattern(16, 16, false), 2); }});
    c.push_back({"DefineBitsLossless2 bitmap with alpha",
                 [] {
                     return oneShape(3, bitmapSquare(), [](SwfWriter& w) {
                         w.lossless(2, pattern(16, 16, true), true);
                     });
                 },
                 [](QPainter& p) { drawBitmap(p, pattern(16, 16, true), 2); }});
    c.push_back({"DefineBitsLossless2 colour-mapped with alpha",
                 [] {
                     return oneShape(3, bitmapSquare(), [](SwfWriter& w) {
                         // The colour-mapped bitmap must come out identical to the direct-colour
                         // one, so the reference is unchanged.
                         w.losslessMapped(2, pattern(16, 16, true), true);
                     });
                 },
                 [](QPainter& p) { drawBitmap(p, pattern(16, 16, true), 2); }});
    c.push_back({"DefineBitsJPEG2",
                 [] {
                     // At 1:1 the 16-texel JPEG covers a 320-twip square.
                     return oneShape(3, bitmapSquare(0x43, 1),
                                     [](SwfWriter& w) { w.jpeg2(2, jpegFixture()); });
                 },
                 [](QPainter& p) { drawBitmap(p, decodedJpeg(), 1); }});
    c.push_back({"DefineBitsJPEG3 with alpha",
                 [] {
                     return oneShape(3, bitmapSquare(0x43, 1), [](SwfWriter& w) {
                         w.jpeg3(2, jpegFixture(), alphaRamp(16, 16));
                     });
                 },
                 [](QPainter& p) {
                     QImage img = decodedJpeg();
                     for (int y = 0; y < 16; ++y)
                         for (int x = 0; x < 16; ++x) {
                             const QRgb c = img.pixel(x, y);
                             // The decoded colours are kept and alpha follows the same x * 16 ramp
                             // that alphaRamp supplies to the tag.
                             img.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), x * 16));
                         }
                     drawBitmap(p, img, 1);
                 }});
    c.push_back({"DefineBits with JPEGTables",
                 [] {
                     return oneShape(3, bitmapSquare(0x43, 1),
                                     [](SwfWriter& w) { w.jpegWithTables(2, jpegFixture()); });
                 },
                 [](QPainter& p) { drawBitmap(p, decodedJpeg(), 1); }});
    c.push_back({"PlaceObject with a matrix",
                 [] {
                     SwfWriter w(kStage);
                     ShapeBuilder s(1);
                     s.rect(QRect(0, 0, 200, 100), s.solid(Qt::magenta));
                     w.shape(1, 1, s, QRect(0, 0, 200, 100));
                     // The matrix scales the 200 x 100 rectangle by 2 and 3 and moves it by (100,
                     // 200), giving the 400 x 300 rectangle at (100, 200) drawn by the reference.
                     w.place(1, 1, QTransform(2, 0, 0, 3, 100, 200), std::nullopt, std::nullopt,
                             std::nullopt, false, 1);
                     w.showFrame();
                     return w.finish();
                 },
                 [](QPainter& p) { p.fillRect(QRect(100, 200, 400, 300), Qt::magenta); }});
    c.push_back({"PlaceObject3 rotated",
                 [] {
                     SwfWriter w(kStage);
                     ShapeBuilder s(1);
                     s.rect(QRect(-200, -100, 400, 200), s.solid(Qt::darkCyan));
                     w.shape(1, 1, s, QRect(-200, -100, 400, 200));
                     // Qt applies the left factor first: rotate by 30 degrees, then move to the
                     // centre. This is the same mapping the reference's translate-then-rotate
                     // painter produces.
                     w.place(1, 1, QTransform().rotate(30) * QTransform::fromTranslate(400, 400),
                             std::nullopt, std::nullopt, std::nullopt, false, 3);
                     w.showFrame();
                     return w.finish();
                 },
                 [](QPainter& p) {
                     p.translate(400, 400);
                     p.rotate(30);
                     p.fillRect(QRect(-200, -100, 400, 200), Qt::darkCyan);
                 }});
    c.push_back(
        {"colour transform with alpha",
         [] {
             SwfWriter w(kStage);
             ShapeBuilder s(3);
             s.rect(QRect(100, 100, 600, 600), s.solid(QColor(40, 80, 200)));
             w.shape(1, 3, s, QRect(100, 100, 600, 600));
             ColorTransform cx;
             // Alpha is halved, red gains 100 and blue is quartered: (40, 80, 200, 255) becomes
             // (140, 80, 50, 127.5), which the reference rounds to 128.
             cx.mul[3] = 0.5f;
             cx.add[0] = 100;
             cx.mul[2] = 0.25f;
             w.place(1, 1, std::nullopt, cx);
             w.showFrame();
             return w.finish();
         },
         [](QPainter& p) { p.fillRect(QRect(100, 100, 600, 600), QColor(140, 80, 50, 128)); }});
    c.push_back({"sprite with its own shapes and colour transform",
                 [] {
                     SwfWriter w(kStage);
                     ShapeBuilder s(1);
                     s.rect(QRect(0, 0, 200, 200), s.solid(QColor(0, 0, 0)));
                     w.shape(1, 1, s, QRect(0, 0, 200, 200));
                     Tags inner;
                     // The inner move of 100 twips and the outer 2x scale with a 200 offset
                     // combine: the 200-twip square spans x 100..300 then 200..600, and y 0..200
                     // then 200..600.
                     inner.place(1, 1, QTransform::fromTranslate(100, 0));
                     inner.showFrame();
                     w.sprite(2, 1, inner);
                     ColorTransform cx;
                     // Adding 255 to green turns the black square pure green.
                     cx.add[1] = 255;
                     w.place(1, 2, QTransform(2, 0, 0, 2, 0, 200), cx);
                     w.showFrame();
                     return w.finish();
                 },
                 [](QPainter& p) { p.fillRect(QRect(200, 200, 400, 400), QColor(0, 255, 0)); }});
    c.push_back({"clip depth masks only the depths it covers",
                 [] {
                     SwfWriter w(kStage);
                     ShapeBuilder mask(1), a(1), b(1);
                     mask.circle({400, 400}, 300, mask.solid(Qt::black));
                     a.rect(QRect(0, 0, 800, 400), a.solid(Qt::red));
                     b.rect(QRect(0, 400, 800, 400), b.solid(Qt::blue));
                     w.shape(1, 1, mask, QRect(100, 100, 600, 600));
                     w.shape(2, 1, a, QRect(0, 0, 800, 400));
                     w.shape(3, 1, b, QRect(0, 400, 800, 400));
                     // The mask itself is not drawn. Depth 3 lies above the clip range, so the
                     // blue half shows in full while the red half shows only inside the circle.
                     w.place(1, 1, std::nullopt, std::nullopt, std::nullopt,
                             2);  // masks depth 2 only
                     w.place(2, 2);
                     w.place(3, 3);
                     w.showFrame();
                     return w.finish();
                 },
                 [](QPainter& p) {
                     QPainterPath top;
                     top.addRect(0, 0, 800, 400);
                     p.fillRect(QRect(0, 400, 800, 400), Qt::blue);
                     p.fillPath(top.intersected(circlePath({400, 400}, 300)), Qt::red);
                 }});
    c.push_back({"RemoveObject2 on the second frame",
                 [] {
                     SwfWriter w(kStage);
                     ShapeBuilder a(1), b(1);
                     a.rect(QRect(0, 0, 400, 800), a.solid(Qt::red));
                     b.rect(QRect(400, 0, 400, 800), b.solid(Qt::blue));
                     w.shape(1, 1, a, QRect(0, 0, 400, 800));
                     w.shape(2, 1, b, QRect(400, 0, 400, 800));
                     w.place(1, 1);
                     w.place(2, 2);
                     w.showFrame();
                     // The render is of frame index 1, after the removal, so only the blue half
                     // may remain.
                     w.remove(1);
                     w.showFrame();
                     return w.finish();
                 },
                 [](QPainter& p) { p.fillRect(QRect(400, 0, 400, 800), Qt::blue); }, 1});
    return c;
}

// The parameter is the index of a case in cases().
class DrawingTags : public ::testing::TestWithParam<size_t> {};

TEST_P(DrawingTags, MatchReferencePicture) {
    // The case list is rebuilt for each test, and one case is copied out of it by index.
    const Case c = cases()[GetParam()];
    SCOPED_TRACE(c.name);
    const QImage actual = renderFrame(c.movie(), c.frame);
    Reference ref(kStage);
    c.reference(ref.painter);
    const QImage expected = ref.done();
    const Difference d = compare(actual, expected, kTolerance);
    // Both pictures are saved only when the check is about to fail, so the differing pixels can be
    // inspected.
    if (d.overTolerance > kEdgeShare) {
        actual.save(QStringLiteral("/tmp/flickmote-actual-%1.png").arg(GetParam()));
        expected.save(QStringLiteral("/tmp/flickmote-expected-%1.png").arg(GetParam()));
    }
    EXPECT_LE(d.overTolerance, kEdgeShare) << c.name << ": largest difference " << d.maxLevel;
}

// The range excludes its upper end, so every index of cases() runs exactly once.
INSTANTIATE_TEST_SUITE_P(Each, DrawingTags, ::testing::Range<size_t>(0, cases().size()));

// A morph shape from a red square to a blue rectangle elsewhere, at three ratios.
QByteArray morphMovie(int ratio) {
    // The DefineMorphShape body is assembled by hand: start and end bounds, then a 32-bit offset,
    // then the styles with the start edges, then the end edges.
    const QRect from(100, 100, 200, 200), to(400, 300, 300, 400);
    ShapeBuilder start(3), end(3);
    // Start edges use fill style 1; the end edges carry no style indices.
    start.rect(from, 1);
    end.rect(to, 0);
    BitWriter w;
    w.rect(from);
    w.rect(to);
    BitWriter styles;
    // One morph fill of type 0 (solid) going from opaque red to half-transparent blue, followed by
    // zero line styles.
    styles.u8(1);
    styles.u8(0);
    styles.rgba(QColor(255, 0, 0));
    styles.rgba(QColor(0, 0, 255, 128));
    styles.u8(0);
    const QByteArray startEdges = start.edgesOnly(1, 0);
    const QByteArray body = styles.bytes() + startEdges;
    // The offset counts the bytes of the styles plus the start edges, so it points just past them
    // to the end edges.
    w.u32(uint32_t(body.size()));
    w.raw(body);
    w.raw(end.edgesOnly(0, 0));
    SwfWriter movie(kStage);
    movie.morph(1, w.bytes());
    movie.place(1, 1, std::nullopt, std::nullopt, ratio);
    movie.showFrame();
    return movie.finish();
}

TEST(MorphShape, RatioZeroHalfAndOneInterpolateEdgesAndColours) {
    const struct {
        int ratio;
        QRectF rect;
        QColor colour;
    } table[] = {
        {0, QRectF(100, 100, 200, 200), QColor(255, 0, 0)},
        {32768, QRectF(250, 200, 250, 300), QColor(128, 0, 128, 192)},
        {65535, QRectF(400, 300, 300, 400), QColor(0, 0, 255, 128)},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.ratio);
        Reference ref(kStage);
        ref.painter.fillRect(row.rect, row.colour);
        const Difference d = compare(renderFrame(morphMovie(row.ratio)), ref.done(), kTolerance);
        EXPECT_LE(d.overTolerance, kEdgeShare) << "largest difference " << d.maxLevel;
    }
}

TEST(Stage, AFractionalStageIsCutToWholePixelsAtScaleOne) {
    SwfWriter w(QSize(1, 1));
    // The 1 x 1 size given above is replaced by these stage bounds; the partial pixel is dropped,
    // giving 101 x 25.
    w.stageTwips(QRect(0, 0, 2026, 506));  // 101.3 x 25.3 px
    ShapeBuilder s(1);
    s.rect(QRect(0, 0, 2000, 500), s.solid(Qt::red));
    s.rect(QRect(400, 100, 200, 200), s.solid(Qt::blue));
    w.shape(1, 1, s, QRect(0, 0, 2000, 500));
    w.place(1, 1);
    w.showFrame();
    const QImage actual = renderFrame(w.finish());
    ASSERT_EQ(actual.size(), QSize(101, 25));
    Reference ref(QSize(101, 25));
    ref.painter.fillRect(QRect(0, 0, 2000, 500), Qt::red);
    ref.painter.fillRect(QRect(400, 100, 200, 200), Qt::blue);
    const Difference d = compare(actual, ref.done(), kTolerance);
    // All edges fall on whole pixels (the blue square spans pixels 20..30 by 5..15), so no pixel
    // may exceed the tolerance.
    EXPECT_EQ(d.overTolerance, 0) << "largest difference " << d.maxLevel;
}

TEST(Stage, ShowAllScalesAndCentresKeepingTheAspect) {
    const QTransform t =
        flickmote::Renderer::stageTransform(QRectF(0, 0, 4000, 2000), QRectF(0, 0, 100, 100));
    EXPECT_EQ(t.map(QPointF(0, 0)), QPointF(0, 25));
    EXPECT_EQ(t.map(QPointF(4000, 2000)), QPointF(100, 75));
}

}  // namespace
