/*
 * Parses shape and morph shape definitions from a bit stream into style groups and edge lists.
 * readShape reads the first style group, then edge records that may append further groups.
 * readMorphShape reads paired start and end styles, then two separate edge lists that must have
 * equal lengths. Counts, indices and offsets that the data cannot hold are reported through
 * BitReader::fail, while an unknown morph fill type throws Unsupported. Edge positions are made
 * absolute by accumulating the relative deltas read from the stream.
 */
#include "ShapeReader.h"

namespace flickmote {

namespace {

size_t styleCount(BitReader& r, bool extended) {
    // An extended count uses 0xFF as an escape followed by a 16-bit count; without extension, 0xFF
    // simply means 255.
    size_t n = r.u8();
    if (n == 0xFF && extended) n = r.u16();
    // Every style takes at least one byte: a count the data cannot hold is a lie.
    if (n > r.remaining()) r.fail(QStringLiteral("style count %1 exceeds the data").arg(n));
    return n;
}

// One byte packs spread (2 bits), interpolation (2 bits) and the stop count (4 bits), so a
// gradient has at most 15 stops.
void readGradient(BitReader& r, FillStyle& f, bool alpha, bool focal) {
    f.spread = int(r.ub(2));
    f.linearRgb = r.ub(2) == 1;  // interpolation mode: 0 sRGB, 1 linear RGB
    const int n = int(r.ub(4));
    for (int i = 0; i < n; ++i) {
        GradientStop s;
        s.ratio = r.u8();
        s.color = alpha ? r.rgba() : r.rgb();
        f.stops.push_back(s);
    }
    // The focal point is a signed 8.8 fixed-point value, so 128 reads as 0.5.
    if (focal) f.focal = r.s16() / 256.0;
    if (f.stops.empty()) r.fail(QStringLiteral("gradient without colours"));
}

FillStyle readFill(BitReader& r, int version) {
    FillStyle f;
    // Type 0x00 is solid; 0x10, 0x12 and 0x13 are linear, radial and focal gradients; 0x40 to 0x43
    // are bitmaps. Repeat is set for 0x40 and 0x42, and smoothing for 0x40 and 0x41.
    const int type = r.u8();
    switch (type) {
        case 0x00:
            f.kind = FillStyle::Solid;
            // Solid colours carry alpha from version 3 on.
            f.color = version >= 3 ? r.rgba() : r.rgb();
            break;
        case 0x10:
        case 0x12:
        case 0x13:
            f.kind = type == 0x10   ? FillStyle::Linear
                     : type == 0x12 ? FillStyle::Radial
                                    : FillStyle::Focal;
            f.matrix = r.matrix();
            readGradient(r, f, version >= 3, type == 0x13);
            break;
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            f.kind = FillStyle::Bitmap;
            f.bitmapId = r.u16();
            f.matrix = r.matrix();
            f.bitmapRepeat = type == 0x40 || type == 0x42;
            f.bitmapSmooth = type == 0x40 || type == 0x41;
            break;
        default:
            r.fail(
                QStringLiteral("unknown fill style type 0x%1").arg(type, 2, 16, QLatin1Char('0')));
    }
    return f;
}

LineStyle readLine(BitReader& r, int version) {
    LineStyle l;
    l.width = r.u16();
    // Versions below 4 store only a width and a colour.
    if (version < 4) {
        l.color = version >= 3 ? r.rgba() : r.rgb();
        return l;
    }
    // Version 4 packs caps, join and flags into two bytes. Pixel hinting, the reserved bits and
    // no-close are read and dropped.
    l.startCap = int(r.ub(2));
    l.join = int(r.ub(2));
    l.hasFill = r.ub(1);
    l.noHScale = r.ub(1);
    l.noVScale = r.ub(1);
    r.ub(1);  // pixel hinting
    r.ub(5);
    r.ub(1);  // no close
    l.endCap = int(r.ub(2));
    // A miter limit follows only for join 2, stored as 8.8 fixed point.
    if (l.join == 2) l.miterLimit = r.u16() / 256.0;
    if (l.hasFill) {
        l.fill = readFill(r, 4);
        // The colour of a filled line falls back to black unless its fill is solid.
        l.color = l.fill.kind == FillStyle::Solid ? l.fill.color : QColor(0, 0, 0);
    } else {
        l.color = r.rgba();
    }
    return l;
}

StyleGroup readStyles(BitReader& r, int version) {
    StyleGroup g;
    // Fill counts use the 0xFF escape only from version 2 on; line counts can always use it.
    const size_t fills = styleCount(r, version >= 2);
    for (size_t i = 0; i < fills; ++i) g.fills.push_back(readFill(r, version));
    const size_t lines = styleCount(r, true);
    for (size_t i = 0; i < lines; ++i) g.lines.push_back(readLine(r, version));
    return g;
}

// Reads edge records until the end record. New style arrays are appended to
// `groups` when `groups` is given; `styled` false ignores style selections
// (the end edges of a morph shape carry positions only).
void readEdges(BitReader& r, int version, std::vector<StyleGroup>* groups, bool styled,
               std::vector<Edge>& edges) {
    // The bit widths of style indices come from this header and are read again after each new
    // style array.
    int fillBits = int(r.ub(4));
    int lineBits = int(r.ub(4));
    QPointF pos(0, 0);
    int fill0 = 0, fill1 = 0, line = 0;
    // Edges refer to the group appended last, or to group 0 when no group list is kept.
    int group = groups ? int(groups->size()) - 1 : 0;
    // Index 0 means no style, so an index equal to the count is still valid; index 3 against two
    // fills fails.
    auto check = [&](int index, bool fill) {
        if (!styled || !groups) return;
        const StyleGroup& g = (*groups)[size_t(group)];
        const size_t count = fill ? g.fills.size() : g.lines.size();
        if (size_t(index) > count)
            r.fail(QStringLiteral("%1 style %2 of %3")
                       .arg(fill ? "fill" : "line")
                       .arg(index)
                       .arg(count));
    };
    for (;;) {
        // A leading 0 bit marks a style-change record and a 1 marks an edge. All five flag bits
        // clear end the list.
        if (r.ub(1) == 0) {
            const uint32_t flags = r.ub(5);
            if (flags == 0) break;
            // Flag 0x01 moves the pen to an absolute position, with both coordinates in one bit
            // width.
            if (flags & 0x01) {
                const int n = int(r.ub(5));
                const double x = r.sb(n);
                const double y = r.sb(n);
                pos = QPointF(x, y);
            }
            const bool f0 = flags & 0x02, f1 = flags & 0x04, ls = flags & 0x08;
            if (f0) fill0 = int(r.ub(fillBits));
            if (f1) fill1 = int(r.ub(fillBits));
            if (ls) line = int(r.ub(lineBits));
            // A new style array starts a new group. Selections not set in this same record reset
            // to 0, since old indices would refer to the previous group.
            if (flags & 0x10) {
                if (!groups || !styled) r.fail(QStringLiteral("new styles where none are allowed"));
                groups->push_back(readStyles(r, version));
                group = int(groups->size()) - 1;
                fillBits = int(r.ub(4));
                lineBits = int(r.ub(4));
                if (!f0) fill0 = 0;
                if (!f1) fill1 = 0;
                if (!ls) line = 0;
            }
            // Indices are checked after any reset, against the group that is current now.
            check(fill0, true);
            check(fill1, true);
            check(line, false);
            continue;
        }
        Edge e;
        e.group = group;
        e.fill0 = fill0;
        e.fill1 = fill1;
        e.line = line;
        e.from = pos;
        const bool straight = r.ub(1);
        // The width field holds four bits plus two, so deltas take 2 to 17 bits.
        const int n = int(r.ub(4)) + 2;
        if (straight) {
            double dx = 0, dy = 0;
            // A straight edge is general (both deltas) or, chosen by the next bit, vertical (dy
            // only) or horizontal (dx only).
            if (r.ub(1)) {
                dx = r.sb(n);
                dy = r.sb(n);
            } else if (r.ub(1)) {
                dy = r.sb(n);
            } else {
                dx = r.sb(n);
            }
            e.to = pos + QPointF(dx, dy);
            // Straight edges still get a control point, at their midpoint, so every edge carries
            // one.
            e.control = (e.from + e.to) / 2;
        } else {
            // The control is a delta from the start, and the anchor is a delta from the control.
            // Starting at (0,0) with control delta (10,0) and anchor delta (0,10), the edge ends
            // at (10,10).
            const double cx = r.sb(n), cy = r.sb(n), ax = r.sb(n), ay = r.sb(n);
            e.curved = true;
            e.control = pos + QPointF(cx, cy);
            e.to = e.control + QPointF(ax, ay);
        }
        pos = e.to;
        edges.push_back(e);
    }
    // The edge list ends on a byte boundary.
    r.align();
}

// Reads a start fill and fills `end` with its partner. Each field comes as a start/end pair, and
// gradients interleave ratio and colour of both ends for every stop. Colours always carry alpha.
FillStyle readMorphFill(BitReader& r, FillStyle& end) {
    FillStyle f;
    const int type = r.u8();
    switch (type) {
        case 0x00:
            f.color = r.rgba();
            end.color = r.rgba();
            break;
        case 0x10:
        case 0x12: {
            f.kind = end.kind = type == 0x10 ? FillStyle::Linear : FillStyle::Radial;
            f.matrix = r.matrix();
            end.matrix = r.matrix();
            const int n = r.u8();
            if (n == 0) r.fail(QStringLiteral("gradient without colours"));
            for (int i = 0; i < n; ++i) {
                GradientStop a, b;
                a.ratio = r.u8();
                a.color = r.rgba();
                b.ratio = r.u8();
                b.color = r.rgba();
                f.stops.push_back(a);
                end.stops.push_back(b);
            }
            break;
        }
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            f.kind = end.kind = FillStyle::Bitmap;
            f.bitmapId = end.bitmapId = r.u16();
            f.matrix = r.matrix();
            end.matrix = r.matrix();
            f.bitmapRepeat = end.bitmapRepeat = type == 0x40 || type == 0x42;
            f.bitmapSmooth = end.bitmapSmooth = type == 0x40 || type == 0x41;
            break;
        default:
            throw Unsupported{
                QStringLiteral("morph fill style type 0x%1").arg(type, 2, 16, QLatin1Char('0'))};
    }
    return f;
}

}  // namespace

std::shared_ptr<ShapeDef> readShape(BitReader& r, int version) {
    auto s = std::make_shared<ShapeDef>();
    s->bounds = r.rect();
    if (version >= 4) {
        r.rect();                    // edge bounds
        s->nonZero = r.u8() & 0x04;  // the other flags only summarise the line styles
    }
    // The first style group is read before the edges so their style indices can be checked against
    // it.
    s->groups.push_back(readStyles(r, version));
    readEdges(r, version, &s->groups, true, s->edges);
    return s;
}

std::shared_ptr<MorphDef> readMorphShape(BitReader& r, int version) {
    auto m = std::make_shared<MorphDef>();
    m->startBounds = r.rect();
    m->endBounds = r.rect();
    // Version 2 adds two edge-bound rectangles and a flag byte, all of which are ignored.
    if (version >= 2) {
        r.rect();
        r.rect();
        r.u8();
    }
    // The offset counts from the byte after it to the start of the end edges.
    const uint32_t offset = r.u32();
    const size_t endEdgesAt = r.pos() + offset;
    if (offset > r.remaining())
        r.fail(QStringLiteral("end edge offset %1 beyond the tag").arg(offset));

    // Morph fill and line counts can always use the 0xFF escape.
    const size_t fills = styleCount(r, true);
    for (size_t i = 0; i < fills; ++i) {
        FillStyle end;
        m->startStyles.fills.push_back(readMorphFill(r, end));
        m->endStyles.fills.push_back(end);
    }
    const size_t lines = styleCount(r, true);
    for (size_t i = 0; i < lines; ++i) {
        LineStyle a, b;
        a.width = r.u16();
        b.width = r.u16();
        // Caps, join and flags are shared by both ends; only the width and the colour or fill
        // differ.
        if (version >= 2) {
            a.startCap = b.startCap = int(r.ub(2));
            a.join = b.join = int(r.ub(2));
            a.hasFill = b.hasFill = r.ub(1);
            a.noHScale = b.noHScale = r.ub(1);
            a.noVScale = b.noVScale = r.ub(1);
            r.ub(1);
            r.ub(5);
            r.ub(1);
            a.endCap = b.endCap = int(r.ub(2));
            if (a.join == 2) a.miterLimit = b.miterLimit = r.u16() / 256.0;
        }
        if (a.hasFill) {
            a.fill = readMorphFill(r, b.fill);
            a.color = a.fill.color;
            b.color = b.fill.color;
        } else {
            a.color = r.rgba();
            b.color = r.rgba();
        }
        m->startStyles.lines.push_back(a);
        m->endStyles.lines.push_back(b);
    }

    // The styles must end before the end edges begin, or the start edges would have no room.
    if (r.pos() > endEdgesAt) r.fail(QStringLiteral("morph styles run past the end edge offset"));
    // A copy of the start styles lets readEdges check the style indices of the start edges. Any
    // group it appends is treated as an error below.
    std::vector<StyleGroup> groups{m->startStyles};
    // The start edges use a sub-reader bounded at the offset, so they cannot run into the end
    // edges.
    BitReader startEdges(r.current(), endEdgesAt - r.pos(), "morph start edges");
    readEdges(startEdges, 3, &groups, true, m->startEdges);
    BitReader endEdges(r.current() + (endEdgesAt - r.pos()), r.size() - endEdgesAt,
                       "morph end edges");
    // End edges carry positions only, with no style list and no style checks.
    readEdges(endEdges, 3, nullptr, false, m->endEdges);
    if (groups.size() != 1) r.fail(QStringLiteral("morph shape with new styles"));
    if (m->startEdges.size() != m->endEdges.size())
        r.fail(QStringLiteral("morph shape with %1 start edges and %2 end edges")
                   .arg(m->startEdges.size())
                   .arg(m->endEdges.size()));
    // Consumes whatever remains of the tag.
    r.skip(r.remaining());
    return m;
}

}  // namespace flickmote
