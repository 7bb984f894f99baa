#include "veneer/HueShift.h"

#include <QColor>
#include <cmath>

namespace veneer {

// Multiplies the hue of each coloured pixel by percent/100 and wraps past a full turn. Percent 100
// or a null image returns the input unchanged, and negative percents act as 0. Grey pixels, which
// have no hue, and alpha are kept as they are.
QImage modifyHue(const QImage& image, int percent) {
    if (percent == 100 || image.isNull()) return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const double factor = std::max(percent, 0) / 100.0;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            if (qRed(px) == qGreen(px) && qGreen(px) == qBlue(px)) continue;
            float h = 0, s = 0, l = 0;
            QColor::fromRgb(px).getHslF(&h, &s, &l);
            if (h < 0) continue;
            float shifted = static_cast<float>(std::fmod(h * factor, 1.0));
            QColor c = QColor::fromHslF(shifted, s, l);
            line[x] = qRgba(c.red(), c.green(), c.blue(), qAlpha(px));
        }
    }
    return out;
}

}  // namespace veneer
