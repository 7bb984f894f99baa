/*
 * Builds whole test movies in memory with the SwfWriter fixtures. Each function defines its
 * characters first (shapes, a sprite, a morph), then places them by depth, emits frames and
 * finishes into bytes, compressed or not. The ids passed to shape, sprite and morph are the ones
 * the placement calls refer to later, so the two must stay in step.
 */
#include "DemoMovies.h"

#include "SwfWriter.h"

namespace fixture {

QByteArray demoEmoticon(bool compressed, bool scripted) {
    // 200 x 200 pixels at 12 frames a second, file version 8; the --info test reads back "version
    // 8".
    SwfWriter w(QSize(200, 200), 12, 8);
    w.background(Qt::white);
    ShapeBuilder face(3);
    // The gradient square spans -16384 to 16384, so this scale maps it to plus or minus 1900
    // twips. Centred at (1700, 1600), that is 300 left of and 400 above the head centre (2000,
    // 2000), putting the highlight up and to the left and its edge just past the 1800 rim.
    const QTransform g(1900.0 / 16384, 0, 0, 1900.0 / 16384, 1700, 1600);
    face.circle(
        {2000, 2000}, 1800,
        face.gradient(
            0x12, g,
            {{0, QColor(255, 250, 160)}, {170, QColor(255, 210, 40)}, {255, QColor(235, 140, 0)}}),
        face.line(80, QColor(120, 60, 0)));
    // Bounds 140..3860 on both axes, which is 2000 plus or minus 1860: enough for radius 1800 plus
    // half the 80-twip outline.
    w.shape(1, 3, face, QRect(140, 140, 3720, 3720));
    ShapeBuilder eye(3);
    eye.circle({0, 0}, 220, eye.solid(QColor(40, 20, 0)));
    w.shape(2, 3, eye, QRect(-220, -220, 440, 440));
    Tags blink;
    blink.place(1, 2);
    for (int i = 0; i < 4; ++i) blink.showFrame();
    // One closed frame, squashed to 15% height, after four open ones.
    blink.move(1, QTransform(1, 0, 0, 0.15, 0, 0));
    blink.showFrame();
    blink.move(1, QTransform());
    blink.showFrame();
    // The frame count 6 must match the showFrame calls above: 4 + 1 + 1.
    w.sprite(3, 6, blink);

    // The mouth: a flat bar growing into a wide open one.
    const QRect from(1300, 2700, 1400, 160), to(1000, 2500, 2000, 600);
    ShapeBuilder start(3), end(3);
    start.rect(from, 1);
    end.rect(to, 0);
    BitWriter m;
    m.rect(from);
    m.rect(to);
    BitWriter styles;
    // One morph fill style holding a start colour and an end colour, followed by a zero line style
    // count.
    styles.u8(1);
    styles.u8(0);
    styles.rgba(QColor(150, 30, 30));
    styles.rgba(QColor(200, 40, 60));
    styles.u8(0);
    const QByteArray body = styles.bytes() + start.edgesOnly(1, 0);
    // The offset to the end edges, counted from after this field. It covers the styles plus the
    // start edges, so the end edges follow straight after.
    m.u32(uint32_t(body.size()));
    m.raw(body);
    m.raw(end.edgesOnly(0, 0));
    w.morph(4, m.bytes());

    flickmote::ColorTransform fade;
    fade.mul[3] = 0.4f;
    w.place(1, 1, std::nullopt, fade);
    w.place(2, 3, QTransform::fromTranslate(1350, 1500));
    w.place(3, 3, QTransform::fromTranslate(2650, 1500));
    // Ratio 0 shows the mouth as its start shape, the flat bar.
    w.place(4, 4, std::nullopt, std::nullopt, 0);
    // An empty function named "f": defining functions is left to the fallback player.
    if (scripted) w.action(QByteArray::fromHex("9b0600660000000000"));
    w.showFrame();
    for (int f = 1; f < 12; ++f) {
        flickmote::ColorTransform cx;
        // Alpha rises 0.4, 0.55, 0.7, 0.85 and reaches 1.0 at f = 4, where the min caps it.
        cx.mul[3] = std::min(1.0f, 0.4f + 0.15f * f);
        w.place(1, -1, std::nullopt, cx, std::nullopt, std::nullopt, true);
        // The ratio grows linearly to 65535, the end shape, on f = 11; for example f = 1 gives
        // 5957. The -1 and the move flag keep the character already at the depth.
        w.place(4, -1, std::nullopt, std::nullopt, f * 65535 / 11, std::nullopt, true);
        // Frame 12 of 12 stops: one frame before the loop plus eleven in it.
        if (f == 11) w.action(act::stop());
        w.showFrame();
    }
    return w.finish(compressed);
}

// The square is 1200 twips, the full 60-pixel stage. A stopAt of 0 never equals f, so no stop is
// written.
QByteArray countingMovie(int frames, double fps, int stopAt) {
    SwfWriter w(QSize(60, 60), fps);
    ShapeBuilder s(1);
    s.rect(QRect(0, 0, 1200, 1200), s.solid(Qt::darkGreen));
    w.shape(1, 1, s, QRect(0, 0, 1200, 1200));
    w.place(1, 1);
    for (int f = 1; f <= frames; ++f) {
        if (f == stopAt) w.action(act::stop());
        w.showFrame();
    }
    return w.finish();
}

QByteArray as3Movie() {
    SwfWriter w(QSize(60, 60), 12, 10);
    w.tag(69, QByteArray::fromHex("08000000"));
    // No shapes or placements, only two raw tags and one frame. The reader's player choice sends
    // such a movie to the fallback.
    w.tag(82, QByteArray::fromHex("0100000000") + QByteArray(16, '\0'));
    w.showFrame();
    return w.finish(true);
}

}  // namespace fixture
