#include "GradientStops.h"

#include <algorithm>
#include <cmath>

namespace flickmote {

namespace {

// Qt samples a gradient from a table of 1024 entries: a step this narrow
// falls between two neighbouring entries.
constexpr double kStep = 1.0 / 4096;
// Pieces per span of a linear-RGB gradient: close enough that the sRGB blend
// inside each piece stays within a few colour levels of linear light, also
// near black where the curve is steepest.
constexpr int kLinearPieces = 64;

double toLinear(int level) {
    const double c = level / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int fromLinear(double c) {
    const double s = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return std::clamp(int(std::lround(s * 255)), 0, 255);
}

QColor linearBlend(const QColor& a, const QColor& b, double t) {
    auto ch = [t](int x, int y) {
        return fromLinear(toLinear(x) + (toLinear(y) - toLinear(x)) * t);
    };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()),
                  int(std::lround(a.alpha() + (b.alpha() - a.alpha()) * t)));
}

}  // namespace

QGradientStops gradientStops(const FillStyle& fill, const ColorTransform& cx) {
    // Positions running forward only, in the order written.
    QGradientStops written;
    double at = 0;
    for (const GradientStop& s : fill.stops) {
        at = std::max(at, std::clamp(s.ratio / 255.0, 0.0, 1.0));
        written.append({at, cx.apply(s.color)});
    }
    // Of each run of stops at one position only the first (the end of the span
    // to its left) and the last (the start of the span to its right) matter.
    QGradientStops stops;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const double pos = written[i].first;
        qsizetype last = i;
        while (last + 1 < written.size() && written[last + 1].first == pos) ++last;
        if (last != i && pos > 0) stops.append({pos - kStep, written[i].second});
        stops.append({pos, written[last].second});
        i = last;
    }
    if (!fill.linearRgb || stops.size() < 2) return stops;
    QGradientStops pieces;
    for (qsizetype i = 0; i + 1 < stops.size(); ++i) {
        const auto& [p0, c0] = stops[i];
        const auto& [p1, c1] = stops[i + 1];
        const int n = p1 - p0 > kStep ? kLinearPieces : 1;
        for (int k = 0; k < n; ++k)
            pieces.append({p0 + (p1 - p0) * k / n, linearBlend(c0, c1, double(k) / n)});
    }
    pieces.append(stops.last());
    return pieces;
}

}  // namespace flickmote
