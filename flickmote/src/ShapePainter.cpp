/*
 * Renders parsed shape definitions with QPainter. compile turns a shape's edge list into one layer
 * per style group; each layer holds fill and stroke paths paired with pointers to the styles they
 * use. paint draws those layers in order, fills before lines within each layer, and when asked
 * keeps the compiled layers keyed by the shape's address. Brushes are rebuilt for each draw from
 * the fill style and the colour transform, and tinted bitmaps are kept in a small cache that lasts
 * across draws.
 */
#include "ShapePainter.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <map>

#include "GradientStops.h"

namespace flickmote {

namespace {

// One fill boundary, oriented so that the edges of a single fill chain end to start. control is
// used only when curved is set.
struct DirectedEdge {
    QPointF from, control, to;
    bool curved;
};

using PointKey = std::pair<double, double>;

void append(QPainterPath& path, const DirectedEdge& e) {
    if (e.curved)
        path.quadTo(e.control, e.to);
    else
        path.lineTo(e.to);
}

// Joins the edges bounding one fill into closed outlines: each edge is
// followed by an unused edge starting where it ends.
QPainterPath chain(const std::vector<DirectedEdge>& edges, Qt::FillRule rule) {
    // Edges are indexed by their exact start coordinates. Endpoints join only when they are
    // exactly equal, so points that differ by any rounding do not connect.
    std::map<PointKey, std::vector<size_t>> starts;
    for (size_t i = 0; i < edges.size(); ++i)
        starts[{edges[i].from.x(), edges[i].from.y()}].push_back(i);
    std::vector<bool> used(edges.size(), false);
    QPainterPath path;
    path.setFillRule(rule);
    // Each unused edge starts a subpath, which follows unused successors until it returns to its
    // start or finds none. A dead end is still closed with a straight segment back to the start.
    for (size_t first = 0; first < edges.size(); ++first) {
        if (used[first]) continue;
        const QPointF start = edges[first].from;
        path.moveTo(start);
        size_t cur = first;
        for (;;) {
            used[cur] = true;
            append(path, edges[cur]);
            const QPointF end = edges[cur].to;
            if (end == start) break;
            // operator[] adds an empty entry for an end point that starts no edge, and that entry
            // yields no successor.
            auto& next = starts[{end.x(), end.y()}];
            const auto it =
                std::find_if(next.begin(), next.end(), [&](size_t i) { return !used[i]; });
            if (it == next.end()) break;
            cur = *it;
        }
        path.closeSubpath();
    }
    return path;
}

Qt::PenCapStyle capOf(int cap) {
    // Cap code 1 maps to flat and 2 to square; 0 and any other code map to round. joinOf maps 1 to
    // bevel, 2 to miter and the rest to round in the same way.
    return cap == 1 ? Qt::FlatCap : cap == 2 ? Qt::SquareCap : Qt::RoundCap;
}

Qt::PenJoinStyle joinOf(int join) {
    return join == 1 ? Qt::BevelJoin : join == 2 ? Qt::MiterJoin : Qt::RoundJoin;
}

QImage tint(const QImage& src, const ColorTransform& cx) {
    // Pixels are tinted in the unpremultiplied format, so the transform sees true colour values,
    // and are then converted back to premultiplied.
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) line[x] = cx.apply(QColor::fromRgba(line[x])).rgba();
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

ShapePainter::Compiled ShapePainter::compile(const ShapeDef& shape) {
    // Layers follow group order, so later style groups paint over earlier ones.
    Compiled layers(shape.groups.size());
    for (size_t g = 0; g < shape.groups.size(); ++g) {
        const StyleGroup& group = shape.groups[g];
        // Fill indices are 1-based, with 0 meaning no fill. Edges that name a fill as fill1 keep
        // their direction, and those that name it as fill0 are reversed, so both kinds chain in
        // the same sense.
        for (size_t f = 1; f <= group.fills.size(); ++f) {
            std::vector<DirectedEdge> edges;
            for (const Edge& e : shape.edges) {
                // An edge with the same fill on both sides bounds nothing and is skipped.
                if (e.group != int(g) || e.fill0 == e.fill1) continue;
                if (e.fill1 == int(f)) edges.push_back({e.from, e.control, e.to, e.curved});
                if (e.fill0 == int(f)) edges.push_back({e.to, e.control, e.from, e.curved});
            }
            if (!edges.empty())
                layers[g].fills.emplace_back(
                    &group.fills[f - 1],
                    chain(edges, shape.nonZero ? Qt::WindingFill : Qt::OddEvenFill));
        }
        // Lines are not chained. Edges stay in shape order, and a new subpath starts only when an
        // edge does not begin where the previous one ended.
        for (size_t l = 1; l <= group.lines.size(); ++l) {
            QPainterPath path;
            bool open = false;
            QPointF last;
            for (const Edge& e : shape.edges) {
                if (e.group != int(g) || e.line != int(l)) continue;
                if (!open || e.from != last) path.moveTo(e.from);
                append(path, {e.from, e.control, e.to, e.curved});
                last = e.to;
                open = true;
            }
            if (open) layers[g].lines.emplace_back(&group.lines[l - 1], path);
        }
    }
    return layers;
}

// Returns a null image when the id is absent or is not a bitmap; brush turns that into no brush.
QImage ShapePainter::bitmap(uint16_t id, const ColorTransform& cx) {
    const auto it = movie_.characters.find(id);
    if (it == movie_.characters.end()) return {};
    const auto* b = std::get_if<std::shared_ptr<BitmapDef>>(&it->second);
    if (!b) return {};
    // Untinted images are returned directly and never enter the cache.
    if (cx.isIdentity()) return (*b)->image;
    for (const Tinted& t : tinted_)
        if (t.id == id && t.cx == cx) return t.image;
    // The tint cache is emptied as a whole once it reaches 32 entries, rather than dropping single
    // entries.
    if (tinted_.size() >= 32) tinted_.clear();
    tinted_.push_back({id, cx, tint((*b)->image, cx)});
    return tinted_.back().image;
}

QBrush ShapePainter::brush(const FillStyle& f, const ColorTransform& cx) {
    if (f.kind == FillStyle::Solid) return QBrush(cx.apply(f.color));
    if (f.kind == FillStyle::Bitmap) {
        const QImage img = bitmap(f.bitmapId, cx);
        if (img.isNull()) return Qt::NoBrush;
        QBrush b(img);
        b.setTransform(f.matrix);
        return b;
    }
    QGradient g;
    // Gradients are built in a fixed span of ±16384 units and mapped into place by the fill's
    // matrix. The focal value is clamped to [-1, 1], so 0.5 puts the focal point at x = 8192.
    if (f.kind == FillStyle::Linear)
        g = QLinearGradient(-16384, 0, 16384, 0);
    else
        g = QRadialGradient(QPointF(0, 0), 16384,
                            QPointF(std::clamp(f.focal, -1.0, 1.0) * 16384, 0));
    g.setStops(gradientStops(f, cx));
    // Spread code 1 reflects, 2 repeats, and anything else pads.
    g.setSpread(f.spread == 1   ? QGradient::ReflectSpread
                : f.spread == 2 ? QGradient::RepeatSpread
                                : QGradient::PadSpread);
    QBrush b(g);
    b.setTransform(f.matrix);
    return b;
}

void ShapePainter::paint(QPainter& p, const ShapeDef& shape, const ColorTransform& cx, bool mask,
                         bool cacheable) {
    Compiled local;
    const Compiled* layers = nullptr;
    if (cacheable) {
        auto it = cache_.find(&shape);
        // Compiled layers hold pointers into the shape's styles, so a cached entry is only valid
        // while that shape lives at that address.
        if (it == cache_.end()) it = cache_.emplace(&shape, compile(shape)).first;
        layers = &it->second;
    } else {
        local = compile(shape);
        layers = &local;
    }
    const QTransform& t = p.worldTransform();
    // Estimates a uniform scale as the square root of the area scale, so a transform that scales x
    // by 4 and y by 1 gives 2.
    const double scale = std::sqrt(std::abs(t.determinant()));
    for (const Layer& layer : *layers) {
        p.setPen(Qt::NoPen);
        for (const auto& [style, path] : layer.fills) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, style->bitmapSmooth);
            // In mask mode every fill is opaque black, whatever its style.
            p.setBrush(mask ? QBrush(Qt::black) : brush(*style, cx));
            p.drawPath(path);
        }
        // Masks draw only fill areas; lines are skipped.
        if (mask) continue;
        p.setBrush(Qt::NoBrush);
        for (const auto& [style, path] : layer.lines) {
            QPen pen(style->hasFill ? brush(style->fill, cx) : QBrush(cx.apply(style->color)),
                     style->width);
            // A non-scaling line keeps the width it has on the stage whatever
            // the scale of the shape in the direction it does not follow.
            const double device = style->noHScale && style->noVScale ? stageScale_
                                  : style->noHScale                  ? std::hypot(t.m21(), t.m22())
                                  : style->noVScale                  ? std::hypot(t.m11(), t.m12())
                                                                     : scale;
            // A cosmetic pen's width is in device pixels, so the twip width is multiplied by the
            // chosen scale. With both flags set, 40 twips at the default stage scale of 1/20
            // become 2 pixels.
            if (style->noHScale || style->noVScale) {
                pen.setWidthF(style->width * device);
                pen.setCosmetic(true);
            }
            // Lines thinner than a pixel are drawn one pixel wide.
            if (style->width * device < 1.0) {
                // For example, 10 twips at a scale of 1/20 would be half a pixel and is drawn one
                // pixel wide.
                pen.setWidthF(1.0);
                pen.setCosmetic(true);
            }
            // Only the start cap is applied, because a Qt pen has one cap style for both ends.
            pen.setCapStyle(capOf(style->startCap));
            pen.setJoinStyle(joinOf(style->join));
            // The miter limit matters only for the miter join.
            pen.setMiterLimit(style->miterLimit);
            p.setPen(pen);
            p.drawPath(path);
        }
    }
}

}  // namespace flickmote
