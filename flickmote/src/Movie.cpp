/*
 * Reads and evaluates a movie's plain value types. Colour transforms multiply each channel and
 * then add to it, clamping the result to 0..255, and two of them compose into one. A frame is
 * looked up by its label, and the stage size is converted to whole pixels. A morph shape becomes
 * an ordinary one-group ShapeDef at a given ratio, by mixing the start and end bounds, styles and
 * edges that share an index.
 */
#include "flickmote/Movie.h"

#include <algorithm>
#include <cmath>

namespace flickmote {

// Compares floats exactly, so a multiplier that is only close to 1 still counts as a real
// transform.
bool ColorTransform::isIdentity() const {
    for (int i = 0; i < 4; ++i)
        if (mul[i] != 1.f || add[i] != 0.f) return false;
    return true;
}

bool ColorTransform::operator==(const ColorTransform& o) const {
    return std::equal(mul, mul + 4, o.mul) && std::equal(add, add + 4, o.add);
}

// Each channel is value times mul plus add, rounded and then clamped. For example, red 200 with
// mul 1.5 and add 10 gives 310, which is stored as 255.
QColor ColorTransform::apply(const QColor& c) const {
    const int in[4] = {c.red(), c.green(), c.blue(), c.alpha()};
    int out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = std::clamp(int(std::lround(in[i] * mul[i] + add[i])), 0, 255);
    return QColor(out[0], out[1], out[2], out[3]);
}

// Composes this transform applied first and `outer` second: (x*mul + add)*omul + oadd. For
// example, inner mul 0.5 add 10 followed by outer mul 2 add 5 gives mul 1 and add 25.
ColorTransform ColorTransform::then(const ColorTransform& outer) const {
    ColorTransform r;
    for (int i = 0; i < 4; ++i) {
        r.mul[i] = mul[i] * outer.mul[i];
        r.add[i] = add[i] * outer.mul[i] + outer.add[i];
    }
    return r;
}

// Returns the 0-based index of the first frame whose label matches without regard to case, or -1
// when none matches.
int Timeline::frameOfLabel(const QString& label) const {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].label.compare(label, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QSize Movie::pixelSize() const {
    // A fractional size is cut off, as players do, rather than rounded up.
    return QSize(std::max(1, int(frameRect.width() / 20.0)),
                 std::max(1, int(frameRect.height() / 20.0)));
}

namespace {

// Linear interpolation: t 0 gives a and t 1 gives b. The other overloads apply it per component.
double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

QPointF mix(const QPointF& a, const QPointF& b, double t) {
    return QPointF(mix(a.x(), b.x(), t), mix(a.y(), b.y(), t));
}

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor(int(std::lround(mix(a.red(), b.red(), t))),
                  int(std::lround(mix(a.green(), b.green(), t))),
                  int(std::lround(mix(a.blue(), b.blue(), t))),
                  int(std::lround(mix(a.alpha(), b.alpha(), t))));
}

QTransform mix(const QTransform& a, const QTransform& b, double t) {
    return QTransform(mix(a.m11(), b.m11(), t), mix(a.m12(), b.m12(), t), mix(a.m21(), b.m21(), t),
                      mix(a.m22(), b.m22(), t), mix(a.dx(), b.dx(), t), mix(a.dy(), b.dy(), t));
}

// The result starts as a copy of `a`, so any field not mixed here comes from the start style.
// Gradient stops are mixed only up to the shorter list; extra stops of `a` keep their start
// values.
FillStyle mix(const FillStyle& a, const FillStyle& b, double t) {
    FillStyle r = a;
    r.color = mix(a.color, b.color, t);
    r.matrix = mix(a.matrix, b.matrix, t);
    for (size_t i = 0; i < r.stops.size() && i < b.stops.size(); ++i) {
        r.stops[i].ratio = mix(a.stops[i].ratio, b.stops[i].ratio, t);
        r.stops[i].color = mix(a.stops[i].color, b.stops[i].color, t);
    }
    r.focal = mix(a.focal, b.focal, t);
    return r;
}

}  // namespace

// The ratio is clamped to 0..1, and all styles go into a single group, so every edge uses group 0.
// Styles and edges are paired by index, and whatever the longer list has beyond the shorter is
// dropped.
ShapeDef MorphDef::at(double ratio) const {
    const double t = std::clamp(ratio, 0.0, 1.0);
    ShapeDef s;
    s.bounds = QRectF(mix(startBounds.topLeft(), endBounds.topLeft(), t),
                      mix(startBounds.bottomRight(), endBounds.bottomRight(), t));
    StyleGroup g = startStyles;
    for (size_t i = 0; i < g.fills.size() && i < endStyles.fills.size(); ++i)
        g.fills[i] = mix(startStyles.fills[i], endStyles.fills[i], t);
    for (size_t i = 0; i < g.lines.size() && i < endStyles.lines.size(); ++i) {
        g.lines[i].width = mix(startStyles.lines[i].width, endStyles.lines[i].width, t);
        g.lines[i].color = mix(startStyles.lines[i].color, endStyles.lines[i].color, t);
        g.lines[i].fill = mix(startStyles.lines[i].fill, endStyles.lines[i].fill, t);
    }
    s.groups.push_back(std::move(g));
    s.edges.reserve(startEdges.size());
    for (size_t i = 0; i < startEdges.size() && i < endEdges.size(); ++i) {
        const Edge& a = startEdges[i];
        const Edge& b = endEdges[i];
        Edge e = a;
        e.from = mix(a.from, b.from, t);
        e.to = mix(a.to, b.to, t);
        e.curved = a.curved || b.curved;
        // A straight edge is given a control point at its midpoint. It can then morph into a
        // curve, and the result is curved if either end is curved.
        const QPointF ca = a.curved ? a.control : (a.from + a.to) / 2;
        const QPointF cb = b.curved ? b.control : (b.from + b.to) / 2;
        e.control = mix(ca, cb, t);
        e.group = 0;
        s.edges.push_back(e);
    }
    return s;
}

}  // namespace flickmote
