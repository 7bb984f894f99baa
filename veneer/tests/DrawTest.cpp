// Drawing image sections with each stretch mode against reference pictures
// written as letters, and the hue change.
#include <gtest/gtest.h>

#include <veneer/veneer.h>

#include <QColor>
#include <QPainter>
#include <map>

using namespace veneer;

namespace {

const std::map<char, QRgb> kColours = {
    {'a', 0xFF800000}, {'b', 0xFF008000}, {'c', 0xFF000080}, {'d', 0xFF808000}, {'T', 0xFFFF0000},
    {'U', 0xFFFF8080}, {'B', 0xFF00FF00}, {'V', 0xFF80FF80}, {'L', 0xFF0000FF}, {'M', 0xFF8080FF},
    {'R', 0xFFFFFF00}, {'S', 0xFFFFFF80}, {'C', 0xFF00FFFF}, {'D', 0xFF008080}, {'.', 0xFFFFFFFF},
};

QImage picture(const std::vector<std::string>& rows) {
    QImage img(int(rows[0].size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, kColours.at(rows[y][x]));
    return img;
}

std::vector<std::string> letters(const QImage& img) {
    std::vector<std::string> rows;
    for (int y = 0; y < img.height(); ++y) {
        std::string row;
        for (int x = 0; x < img.width(); ++x) {
            char found = '?';
            for (const auto& [c, rgb] : kColours)
                if (img.pixel(x, y) == rgb) found = c;
            row += found;
        }
        rows.push_back(row);
    }
    return rows;
}

// A 6 x 6 source with 2-pixel margins: corners a-d; edges and centre have
// a pattern that tells tiling (repeats every 2 pixels) from stretching.
const std::vector<std::string> kNine = {
    "aaTUbb",  //
    "aaTUbb",  //
    "LLCDRR",  //
    "MMDCSS",  //
    "ccBVdd",  //
    "ccBVdd",  //
};

std::vector<std::string> draw(Stretch mode, const Rect& margins, QSize size,
                              const std::vector<std::string>& source = kNine) {
    const QImage src = picture(source);
    QImage dest(size, QImage::Format_ARGB32);
    dest.fill(0xFFFFFFFF);
    QPainter p(&dest);
    ImageSection s;
    s.setImage("x");
    s.source = {0, 0, src.width(), src.height()};
    s.margins = margins;
    s.stretch = mode;
    drawNinePart(p, src, s, QRect(QPoint(0, 0), size));
    p.end();
    return letters(dest);
}

}  // namespace

TEST(NinePartTest, NoStretchTilesEveryEdgeAndTheCentre) {
    const std::vector<std::string> expected = {
        "aaTUTUTUbb", "aaTUTUTUbb", "LLCDCDCDRR", "MMDCDCDCSS", "LLCDCDCDRR",
        "MMDCDCDCSS", "LLCDCDCDRR", "MMDCDCDCSS", "ccBVBVBVdd", "ccBVBVBVdd",
    };
    EXPECT_EQ(draw(Stretch::keNoStretch, {2, 2, 2, 2}, {10, 10}), expected);
}

TEST(NinePartTest, StretchAllStretchesEveryEdgeAndTheCentre) {
    const std::vector<std::string> expected = {
        "aaTTTUUUbb", "aaTTTUUUbb", "LLCCCDDDRR", "LLCCCDDDRR", "LLCCCDDDRR",
        "MMDDDCCCSS", "MMDDDCCCSS", "MMDDDCCCSS", "ccBBBVVVdd", "ccBBBVVVdd",
    };
    EXPECT_EQ(draw(Stretch::keStretchAll, {2, 2, 2, 2}, {10, 10}), expected);
}

TEST(NinePartTest, EachNamedModeStretchesOnlyItsPart) {
    const auto tiled = draw(Stretch::keNoStretch, {2, 2, 2, 2}, {10, 10});
    const auto stretched = draw(Stretch::keStretchAll, {2, 2, 2, 2}, {10, 10});
    // The destination part of each mode: columns [x0, x1), rows [y0, y1).
    const struct {
        Stretch mode;
        int x0, x1, y0, y1;
    } kParts[] = {
        {Stretch::keStretchBottom, 2, 8, 8, 10}, {Stretch::keStretchClient, 2, 8, 2, 8},
        {Stretch::keStretchLeft, 0, 2, 2, 8},    {Stretch::keStretchRight, 8, 10, 2, 8},
        {Stretch::keStretchTop, 2, 8, 0, 2},
    };
    for (const auto& part : kParts) {
        const auto got = draw(part.mode, {2, 2, 2, 2}, {10, 10});
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= part.x0 && x < part.x1 && y >= part.y0 && y < part.y1;
                EXPECT_EQ(got[y][x], inside ? stretched[y][x] : tiled[y][x])
                    << "mode " << int(part.mode) << " at " << x << "," << y;
            }
        }
    }
}

TEST(NinePartTest, NoMarginsAndNoStretchTileTheWholeSource) {
    const std::vector<std::string> source = {"TUL", "MCD"};
    const std::vector<std::string> expected = {"TULTULT", "MCDMCDM", "TULTULT", "MCDMCDM",
                                               "TULTULT"};
    EXPECT_EQ(draw(Stretch::keNoStretch, {0, 0, 0, 0}, {7, 5}, source), expected);
}

TEST(NinePartTest, ACornerIsDrawnOnlyWhenBothOfItsMarginsAreSet) {
    // No top margin: no top corners and no top edge; the left edge, the
    // centre and the right edge take the source's rows 0-3 and stretch them
    // from the top; the bottom corners stay.
    const std::vector<std::string> expected = {
        "aaTTTUUUbb", "aaTTTUUUbb", "aaTTTUUUbb", "aaTTTUUUbb", "LLCCCDDDRR",
        "LLCCCDDDRR", "MMDDDCCCSS", "MMDDDCCCSS", "ccBBBVVVdd", "ccBBBVVVdd",
    };
    EXPECT_EQ(draw(Stretch::keStretchAll, {2, 0, 2, 2}, {10, 10}), expected);
}

TEST(NinePartTest, ASourceOutsideItsPictureIsCutToIt) {
    // Source and margins far beyond the 6 x 6 picture: only its 2 x 2
    // bottom-right corner is left, drawn once at its own size.
    const QImage src = picture(kNine);
    QImage dest(4, 4, QImage::Format_ARGB32);
    dest.fill(0xFFFFFFFF);
    QPainter p(&dest);
    ImageSection s;
    s.source = {4, 4, 100000, 100000};
    s.margins = {50, 50, 50, 50};
    s.stretch = Stretch::keNoStretch;
    drawNinePart(p, src, s, dest.rect());
    p.end();
    EXPECT_EQ(letters(dest), (std::vector<std::string>{"dd..", "dd..", "....", "...."}));
}

TEST(HueTest, HundredPercentKeepsThePictureBitForBit) {
    QImage img(16, 9, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x * 16, y * 28, (x * y) % 256, 100 + x));
    const QImage same = modifyHue(img, 100);
    ASSERT_EQ(same.format(), img.format());
    EXPECT_EQ(same, img);
    EXPECT_EQ(0, memcmp(same.constBits(), img.constBits(), img.sizeInBytes()));
}

TEST(HueTest, TheHueIsScaledAndSaturationLightnessAndAlphaKept) {
    const struct {
        QRgb in;
        int percent;
        int hue;  // expected, degrees; -1: grey
    } kCases[] = {
        {qRgb(255, 0, 0), 50, 0},       // red has hue 0: it stays red
        {qRgb(0, 255, 0), 50, 60},      // green 120 -> yellow 60
        {qRgb(0, 0, 255), 50, 120},     // blue 240 -> green 120
        {qRgb(0, 255, 0), 150, 180},    // green -> cyan
        {qRgb(0, 0, 255), 200, 120},    // 480 wraps to 120
        {qRgb(128, 128, 128), 50, -1},  // grey has no hue
    };
    for (const auto& c : kCases) {
        QImage img(2, 2, QImage::Format_ARGB32);
        img.fill(c.in);
        img.setPixel(1, 1, (c.in & 0xFFFFFF) | 0x40000000);
        const QImage out = modifyHue(img, c.percent);
        const QColor before = QColor::fromRgb(c.in);
        const QColor after = QColor::fromRgba(out.pixel(0, 0));
        EXPECT_EQ(after.hslHue(), c.hue) << c.percent << "% of " << before.name().toStdString();
        EXPECT_NEAR(after.hslSaturation(), before.hslSaturation(), 1);
        EXPECT_NEAR(after.lightness(), before.lightness(), 1);
        EXPECT_EQ(qAlpha(out.pixel(1, 1)), 0x40);
    }
    // Pure red at 50 % is exactly the picture it was.
    QImage red(3, 3, QImage::Format_ARGB32);
    red.fill(qRgb(255, 0, 0));
    EXPECT_EQ(modifyHue(red, 50).pixel(1, 1), qRgb(255, 0, 0));
}
