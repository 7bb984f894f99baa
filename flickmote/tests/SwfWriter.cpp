/*
 * Serialises small test movies bit by bit. BitWriter packs bit fields most significant bit first
 * and integers little-endian, and every other writer builds its bodies with it. ShapeBuilder keeps
 * groups of encoded fill and line styles plus records of style changes, lines and curves, and
 * writeEdges turns their absolute points into deltas with minimal bit widths. Tags wraps each body
 * in a short or long header, and SwfWriter adds shape, bitmap and sprite tags. finish then
 * prepends the stage, frame rate, frame count and signature, optionally compressing with zlib or
 * LZMA, while Script assembles action bytes and patches forward branch offsets afterwards.
 */
#include "SwfWriter.h"

#include <lzma.h>
#include <zlib.h>

#include <QBuffer>
#include <cmath>
#include <cstring>

namespace fixture {

// Emits the low `bits` bits of v, highest first, into cur_ and appends a byte each time eight
// collect; higher bits of v are dropped. sb relies on this two's complement truncation: sb(-3, 4)
// writes 1101. A width of 0 writes nothing.
void BitWriter::ub(uint32_t v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        cur_ = uint8_t((cur_ << 1) | ((v >> i) & 1u));
        if (++used_ == 8) {
            out_.append(char(cur_));
            cur_ = 0;
            used_ = 0;
        }
    }
}

// Pads the partial byte with zero bits; on a byte boundary it does nothing, so repeated calls are
// harmless.
void BitWriter::align() {
    if (used_ > 0) ub(0, 8 - used_);
}

// Byte writes align first, so any bit field in progress is closed before whole bytes follow.
void BitWriter::u8(int v) {
    align();
    out_.append(char(v & 0xFF));
}

// Low byte first: 0x1234 becomes 34 12.
void BitWriter::u16(int v) {
    u8(v);
    u8(v >> 8);
}

// Low 16 bits first, giving four little-endian bytes.
void BitWriter::u32(uint32_t v) {
    u16(int(v & 0xFFFF));
    u16(int(v >> 16));
}

void BitWriter::raw(const QByteArray& b) {
    align();
    out_.append(b);
}

// Smallest signed width n with every value in [-2^(n-1), 2^(n-1)), never below 1. For {5, -3}, 5
// needs 4 bits (-8..7) and -3 needs 3, so the result is 4. The 64-bit shifts keep the bounds exact
// up to n = 32.
int BitWriter::sbits(std::initializer_list<int32_t> values) {
    int bits = 1;
    for (int32_t v : values) {
        int n = 1;
        while (v < -(int64_t(1) << (n - 1)) || v >= (int64_t(1) << (n - 1))) ++n;
        bits = std::max(bits, n);
    }
    return bits;
}

// A 5-bit width, then xmin, xmax, ymin, ymax at that width. The far edges use left + width because
// QRect::right() is one less. QRect(0, 0, 100, 50) gives 0, 100, 0, 50 at width 8, since 100
// overflows 7 bits (-64..63).
void BitWriter::rect(const QRect& r) {
    align();
    const int x0 = r.left(), x1 = r.left() + r.width(), y0 = r.top(), y1 = r.top() + r.height();
    const int n = sbits({x0, x1, y0, y1});
    ub(uint32_t(n), 5);
    sb(x0, n);
    sb(x1, n);
    sb(y0, n);
    sb(y1, n);
    align();
}

// Scale and rotate terms are 16.16 fixed point (2.0 becomes 131072), each pair behind a presence
// bit. Translation is rounded to whole units and always written; when both are zero its width is 0
// and no coordinate bits follow.
void BitWriter::matrix(const QTransform& m) {
    align();
    auto fixed = [](double v) { return int32_t(std::lround(v * 65536)); };
    // Only an identity scale on both axes skips the pair; scaling one axis still writes both.
    const bool scale = m.m11() != 1 || m.m22() != 1;
    ub(scale, 1);
    if (scale) {
        const int n = sbits({fixed(m.m11()), fixed(m.m22())});
        ub(uint32_t(n), 5);
        sb(fixed(m.m11()), n);
        sb(fixed(m.m22()), n);
    }
    const bool rotate = m.m12() != 0 || m.m21() != 0;
    ub(rotate, 1);
    if (rotate) {
        const int n = sbits({fixed(m.m12()), fixed(m.m21())});
        ub(uint32_t(n), 5);
        sb(fixed(m.m12()), n);
        sb(fixed(m.m21()), n);
    }
    const int tx = int(std::lround(m.dx())), ty = int(std::lround(m.dy()));
    const int n = (tx == 0 && ty == 0) ? 0 : sbits({tx, ty});
    ub(uint32_t(n), 5);
    sb(tx, n);
    sb(ty, n);
    align();
}

// Both the multiply and add flags are always set. Multipliers are 8.8 fixed point (1.0 becomes
// 256), and one 4-bit width covers all eight values, alpha included even when only three channels
// are written.
void BitWriter::cxform(const flickmote::ColorTransform& c, bool alpha) {
    align();
    const int channels = alpha ? 4 : 3;
    int mul[4], add[4];
    for (int i = 0; i < 4; ++i) {
        mul[i] = int(std::lround(c.mul[i] * 256));
        add[i] = int(std::lround(c.add[i]));
    }
    const int n = sbits({mul[0], mul[1], mul[2], mul[3], add[0], add[1], add[2], add[3]});
    ub(1, 1);
    ub(1, 1);
    ub(uint32_t(n), 4);
    for (int i = 0; i < channels; ++i) sb(mul[i], n);
    for (int i = 0; i < channels; ++i) sb(add[i], n);
    align();
}

void BitWriter::rgb(const QColor& c) {
    u8(c.red());
    u8(c.green());
    u8(c.blue());
}

void BitWriter::rgba(const QColor& c) {
    rgb(c);
    u8(c.alpha());
}

// Pads the last byte, so bits written afterwards start on a fresh byte.
QByteArray BitWriter::bytes() {
    align();
    return out_;
}

// Fill type 0 and the colour, with alpha from shape version 3 on. Returns the style's 1-based
// index in the newest group: the first fill added after newStyles is 1 again.
int ShapeBuilder::solid(const QColor& c) {
    BitWriter w;
    w.u8(0);
    if (version_ >= 3)
        w.rgba(c);
    else
        w.rgb(c);
    groups_.back().fills.push_back(w.bytes());
    return int(groups_.back().fills.size());
}

// Type byte, matrix, then 2-bit spread, 2-bit interpolation and a 4-bit stop count, then a ratio
// byte and colour per stop.
int ShapeBuilder::gradient(int type, const QTransform& m,
                           const std::vector<std::pair<int, QColor>>& stops, double focal,
                           int spread, int interpolation) {
    BitWriter w;
    w.u8(type);
    w.matrix(m);
    w.ub(uint32_t(spread), 2);
    w.ub(uint32_t(interpolation), 2);
    w.ub(uint32_t(stops.size()), 4);
    for (const auto& [ratio, c] : stops) {
        w.u8(ratio);
        if (version_ >= 3)
            w.rgba(c);
        else
            w.rgb(c);
    }
    // Only type 0x13 has a focal point, in 8.8 form: 0.5 becomes 128.
    if (type == 0x13) w.u16(int(std::lround(focal * 256)));
    groups_.back().fills.push_back(w.bytes());
    return int(groups_.back().fills.size());
}

// Type byte, the bitmap's character id and the fill matrix.
int ShapeBuilder::bitmap(int id, const QTransform& m, int type) {
    BitWriter w;
    w.u8(type);
    w.u16(id);
    w.matrix(m);
    groups_.back().fills.push_back(w.bytes());
    return int(groups_.back().fills.size());
}

// Width as u16, then the colour, with alpha from version 3 on.
int ShapeBuilder::line(int width, const QColor& c) {
    BitWriter w;
    w.u16(width);
    if (version_ >= 3)
        w.rgba(c);
    else
        w.rgb(c);
    groups_.back().lines.push_back(w.bytes());
    return int(groups_.back().lines.size());
}

// Width, then the cap at both the start and end of the flag bits so both stroke ends match, scale
// flags between them, and the colour always with alpha whatever version_ is.
int ShapeBuilder::line2(int width, const QColor& c, int cap, int join, bool noHScale,
                        bool noVScale) {
    BitWriter w;
    w.u16(width);
    w.ub(uint32_t(cap), 2);
    w.ub(uint32_t(join), 2);
    w.ub(0, 1);  // no fill
    w.ub(noHScale, 1);
    w.ub(noVScale, 1);
    w.ub(0, 1);
    w.ub(0, 5);
    w.ub(0, 1);
    w.ub(uint32_t(cap), 2);
    // Join type 2 carries a miter limit, here 3.0 in 8.8 form.
    if (join == 2) w.u16(3 * 256);
    w.rgba(c);
    groups_.back().lines.push_back(w.bytes());
    return int(groups_.back().lines.size());
}

// A slot of -1 leaves that style unchanged and its flag clear in writeEdges; indices refer to the
// group current when the record is made.
void ShapeBuilder::select(int fill0, int fill1, int line) {
    Record r{Record::Style, {}, false, fill0, fill1, line, {}, {}, groups_.size() - 1};
    records_.push_back(r);
}

// Stores the absolute point; writeEdges recomputes positions from the records and does not read
// pos_.
void ShapeBuilder::moveTo(QPoint p, int fill0, int fill1, int line) {
    Record r{Record::Style, p, true, fill0, fill1, line, {}, {}, groups_.size() - 1};
    records_.push_back(r);
    pos_ = p;
}

// Style slots are -1 because edge records carry no styles.
void ShapeBuilder::lineTo(QPoint p) {
    records_.push_back(Record{Record::Line, {}, false, -1, -1, -1, {}, p, groups_.size() - 1});
    pos_ = p;
}

void ShapeBuilder::curveTo(QPoint control, QPoint p) {
    records_.push_back(
        Record{Record::Curve, {}, false, -1, -1, -1, control, p, groups_.size() - 1});
    pos_ = p;
}

void ShapeBuilder::rect(const QRect& r, int fill, int line) {
    const int x0 = r.left(), y0 = r.top(), x1 = r.left() + r.width(), y1 = r.top() + r.height();
    moveTo({x0, y0}, 0, fill, line);
    lineTo({x1, y0});
    lineTo({x1, y1});
    lineTo({x0, y1});
    lineTo({x0, y0});
}

void ShapeBuilder::circle(QPoint c, int radius, int fill, int line) {
    // Eight quadratic arcs, the control point on the bisector at r / cos(22.5°).
    const double k = radius / std::cos(M_PI / 8);
    auto at = [&](double angle, double r) {
        return QPoint(c.x() + int(std::lround(r * std::cos(angle))),
                      c.y() + int(std::lround(r * std::sin(angle))));
    };
    // Starts at angle 0. With radius 100, k is about 108.24, so the first curve's control is
    // (cx+100, cy+41) and its end (cx+71, cy+71); each point is rounded on its own.
    moveTo(at(0, radius), 0, fill, line);
    for (int i = 0; i < 8; ++i)
        curveTo(at((2 * i + 1) * M_PI / 8, k), at((i + 1) * M_PI / 4, radius));
}

// Style calls after this append to the new group. Its arrays are written only if the next record
// is a style record (select or moveTo), which then also switches the index widths.
void ShapeBuilder::newStyles() {
    groups_.emplace_back();
    records_.push_back(
        Record{Record::NewStyles, {}, false, -1, -1, -1, {}, {}, groups_.size() - 1});
}

// Smallest n with 2^n > count: 0 styles need 0 bits, 1 needs 1, 3 need 2, 4 need 3.
static int ubits(size_t count) {
    int n = 0;
    while ((size_t(1) << n) <= count) ++n;
    return n;
}

// Each count is one byte, or 0xFF followed by a u16 when it is 255 or more; the pre-encoded style
// bytes follow.
void ShapeBuilder::writeStyles(BitWriter& w, const Group& g) const {
    auto count = [&](size_t n) {
        if (n >= 0xFF) {
            w.u8(0xFF);
            w.u16(int(n));
        } else {
            w.u8(int(n));
        }
    };
    count(g.fills.size());
    for (const auto& f : g.fills) w.raw(f);
    count(g.lines.size());
    for (const auto& l : g.lines) w.raw(l);
}

// pos starts at the origin and follows the records, since lines are written relative to the
// previous point.
void ShapeBuilder::writeEdges(BitWriter& w, int fillBits, int lineBits) const {
    QPoint pos;
    for (size_t i = 0; i < records_.size(); ++i) {
        const Record& r = records_[i];
        if (r.kind == Record::NewStyles) {
            // Written together with the following style change record.
            continue;
        }
        if (r.kind == Record::Style) {
            // A NewStyles marker directly before this record makes it carry the new group.
            const bool newStyles = i > 0 && records_[i - 1].kind == Record::NewStyles;
            // A 0 type bit, then the flags in the order new styles, line, fill1, fill0, move, the
            // reverse of the order the fields follow.
            w.ub(0, 1);
            w.ub(newStyles, 1);
            w.ub(r.line >= 0, 1);
            w.ub(r.fill1 >= 0, 1);
            w.ub(r.fill0 >= 0, 1);
            w.ub(r.hasMove, 1);
            if (r.hasMove) {
                // The move point is absolute with its own width; (0, 0) still gets width 1.
                const int n = BitWriter::sbits({r.move.x(), r.move.y()});
                w.ub(uint32_t(n), 5);
                w.sb(r.move.x(), n);
                w.sb(r.move.y(), n);
                pos = r.move;
            }
            if (r.fill0 >= 0) w.ub(uint32_t(r.fill0), fillBits);
            if (r.fill1 >= 0) w.ub(uint32_t(r.fill1), fillBits);
            if (r.line >= 0) w.ub(uint32_t(r.line), lineBits);
            // The new arrays come after the indices, and their widths apply to every later record,
            // including further style changes.
            if (newStyles) {
                const Group& g = groups_[r.group];
                writeStyles(w, g);
                fillBits = ubits(g.fills.size());
                lineBits = ubits(g.lines.size());
                w.ub(uint32_t(fillBits), 4);
                w.ub(uint32_t(lineBits), 4);
            }
            continue;
        }
        w.ub(1, 1);
        // A line's delta runs from the current point; a curve's anchor delta runs from its control
        // point.
        const QPoint d = r.to - (r.kind == Record::Curve ? r.control : pos);
        if (r.kind == Record::Line) {
            // Width is stored as n - 2 in 4 bits, hence at least 2. A line from (0,0) to (0,100)
            // is not general, so it writes vertical flag 1 and 100 in 8 bits; a zero-length line
            // also takes this branch.
            const int n = std::max(2, BitWriter::sbits({d.x(), d.y()}));
            w.ub(1, 1);
            w.ub(uint32_t(n - 2), 4);
            if (d.x() != 0 && d.y() != 0) {
                w.ub(1, 1);
                w.sb(d.x(), n);
                w.sb(d.y(), n);
            } else {
                w.ub(0, 1);
                w.ub(d.x() == 0, 1);
                w.sb(d.x() == 0 ? d.y() : d.x(), n);
            }
        } else {
            // The control delta is from the current point; all four values share one width.
            const QPoint c = r.control - pos;
            const int n = std::max(2, BitWriter::sbits({c.x(), c.y(), d.x(), d.y()}));
            w.ub(0, 1);
            w.ub(uint32_t(n - 2), 4);
            w.sb(c.x(), n);
            w.sb(c.y(), n);
            w.sb(d.x(), n);
            w.sb(d.y(), n);
        }
        pos = r.to;
    }
    // A 0 type bit and five clear flags form the end record.
    w.ub(0, 6);  // end of shape
    w.align();
}

// Widths come from the first group: two fills and one line give 2 and 1.
QByteArray ShapeBuilder::build() const {
    BitWriter w;
    writeStyles(w, groups_.front());
    const int fillBits = ubits(groups_.front().fills.size());
    const int lineBits = ubits(groups_.front().lines.size());
    w.ub(uint32_t(fillBits), 4);
    w.ub(uint32_t(lineBits), 4);
    writeEdges(w, fillBits, lineBits);
    return w.bytes();
}

// Writes no style arrays, so the caller's widths must fit the indices the records use.
QByteArray ShapeBuilder::edgesOnly(int fillBits, int lineBits) const {
    BitWriter w;
    w.ub(uint32_t(fillBits), 4);
    w.ub(uint32_t(lineBits), 4);
    writeEdges(w, fillBits, lineBits);
    return w.bytes();
}

// Bodies under 63 bytes pack the length into the low 6 bits (an empty ShowFrame is 40 00);
// otherwise 0x3F marks a following 32-bit length. The listed codes always take the long form.
void Tags::tag(int code, const QByteArray& body) {
    BitWriter w;
    if (body.size() < 0x3F && code != 20 && code != 36 && code != 6 && code != 21 && code != 35) {
        w.u16((code << 6) | int(body.size()));
    } else {
        w.u16((code << 6) | 0x3F);
        w.u32(uint32_t(body.size()));
    }
    w.raw(body);
    out_.append(w.bytes());
}

void Tags::place(int depth, int id, std::optional<QTransform> m,
                 std::optional<flickmote::ColorTransform> cx, std::optional<int> ratio,
                 std::optional<int> clipDepth, bool move, int version) {
    BitWriter w;
    // Version 1 has no flags: id, depth, a matrix that is always written, and an optional colour
    // transform without alpha.
    if (version == 1) {
        w.u16(id);
        w.u16(depth);
        w.matrix(m.value_or(QTransform()));
        if (cx) w.cxform(*cx, false);
        tag(4, w.bytes());
        return;
    }
    // Each optional field sets its flag and follows in flag order; an id of -1 omits the
    // character, which move() uses.
    int flags = (move ? 0x01 : 0) | (id >= 0 ? 0x02 : 0) | (m ? 0x04 : 0) | (cx ? 0x08 : 0) |
                (ratio ? 0x10 : 0) | (clipDepth ? 0x40 : 0);
    w.u8(flags);
    // Version 3 adds a second flag byte, left zero.
    if (version == 3) w.u8(0);
    w.u16(depth);
    if (id >= 0) w.u16(id);
    if (m) w.matrix(*m);
    if (cx) w.cxform(*cx, true);
    if (ratio) w.u16(*ratio);
    if (clipDepth) w.u16(*clipDepth);
    tag(version == 3 ? 70 : 26, w.bytes());
}

// Flags mark character, matrix, name and, when events are given, clip actions. The name is
// NUL-terminated.
void Tags::placeNamed(int depth, int id, const QString& name, const QTransform& m,
                      const std::vector<std::pair<uint32_t, QByteArray>>& events) {
    BitWriter w;
    w.u8(0x02 | 0x04 | 0x20 | (events.empty() ? 0 : 0x80));
    w.u16(depth);
    w.u16(id);
    w.matrix(m);
    w.raw(name.toUtf8() + QByteArray(1, '\0'));
    if (!events.empty()) {
        // Clip actions start with a reserved u16 and the union of all event flags, and a u32 zero
        // ends the list.
        uint32_t all = 0;
        for (const auto& e : events) all |= e.first;
        w.u16(0);
        w.u32(all);
        for (const auto& [flags, code] : events) {
            w.u32(flags);
            // The length counts the trailing zero byte appended to each action block.
            w.u32(uint32_t(code.size() + 1));
            w.raw(code + QByteArray(1, '\0'));
        }
        w.u32(0);
    }
    tag(26, w.bytes());
}

namespace act {
QByteArray gotoFrame(int frame) {
    QByteArray a(1, char(0x81));
    // A 2-byte length, then the frame number as u16.
    return a + SwfWriter::u16(2) + SwfWriter::u16(frame);
}
QByteArray gotoLabel(const QString& label) {
    const QByteArray s = label.toUtf8() + QByteArray(1, '\0');
    // The length includes the string's terminator.
    return QByteArray(1, char(0x8C)) + SwfWriter::u16(int(s.size())) + s;
}
}  // namespace act

// One push action holding a type byte and the value.
Script& Script::pushRecord(int type, const QByteArray& value) {
    return op(0x96, QByteArray(1, char(type)) + value);
}

// A u16 count, then NUL-terminated strings; constant(i) pushes an entry by its position here.
Script& Script::pool(const QStringList& names) {
    QByteArray body = SwfWriter::u16(int(names.size()));
    for (const QString& n : names) body += n.toUtf8() + QByteArray(1, '\0');
    return op(0x88, body);
}

Script& Script::str(const QString& s) {
    return pushRecord(0, s.toUtf8() + QByteArray(1, '\0'));
}

// The double's high 32 bits come first, each half little-endian: 1.0 becomes 00 00 F0 3F 00 00 00
// 00.
Script& Script::num(double n) {
    uint64_t bits;
    std::memcpy(&bits, &n, 8);
    BitWriter w;
    w.u32(uint32_t(bits >> 32));
    w.u32(uint32_t(bits));
    return pushRecord(6, w.bytes());
}

// Little-endian; negatives keep their two's complement bits.
Script& Script::integer(int n) {
    BitWriter w;
    w.u32(uint32_t(n));
    return pushRecord(7, w.bytes());
}

Script& Script::boolean(bool b) {
    return pushRecord(5, QByteArray(1, char(b)));
}

Script& Script::undefined() {
    return pushRecord(3, {});
}

Script& Script::reg(int r) {
    return pushRecord(4, QByteArray(1, char(r)));
}

Script& Script::constant(int i) {
    return pushRecord(8, QByteArray(1, char(i)));
}

// Codes below 0x80 are a single byte and any body is dropped; from 0x80 up a u16 length and the
// body follow.
Script& Script::op(int code, const QByteArray& body) {
    out_.append(char(code));
    if (code >= 0x80) out_ += SwfWriter::u16(int(body.size())) + body;
    return *this;
}

// Writes a zero offset and returns the position just past it, where the offset is measured from.
size_t Script::branch(int code) {
    op(code, SwfWriter::u16(0));
    return here();
}

// Stores here() minus that position in the two placeholder bytes: a branch returning 15, followed
// by 7 more bytes, gets offset 7.
void Script::land(size_t branch) {
    const int offset = int(here()) - int(branch);
    out_[qsizetype(branch) - 2] = char(offset & 0xFF);
    out_[qsizetype(branch) - 1] = char((offset >> 8) & 0xFF);
}

void Script::branchBack(int code, size_t target) {
    // The branch is 5 bytes (code, length, offset), so the offset counts from its end: target 0 at
    // here() 20 gives -25, stored as 0xFFE7.
    const int offset = int(target) - int(here() + 5);
    op(code, SwfWriter::u16(offset & 0xFFFF));
}

QByteArray SwfWriter::u16(int v) {
    BitWriter w;
    w.u16(v);
    return w.bytes();
}

void SwfWriter::background(const QColor& c) {
    BitWriter w;
    w.rgb(c);
    // The background colour has no alpha.
    tag(9, w.bytes());
}

void SwfWriter::shape(int id, int version, const ShapeBuilder& s, const QRect& bounds, int flags) {
    BitWriter w;
    w.u16(id);
    w.rect(bounds);
    // Version 4 repeats the bounds as the second rectangle and adds the flag byte.
    if (version == 4) {
        w.rect(bounds);
        w.u8(flags);
    }
    w.raw(s.build());
    // Versions 1 to 3 use codes 2, 22 and 32; any other version gets 83.
    const int code = version == 1 ? 2 : version == 2 ? 22 : version == 3 ? 32 : 83;
    tag(code, w.bytes());
}

void SwfWriter::sprite(int id, int frames, const Tags& inner) {
    // The trailing zero u16 is the end tag closing the sprite's own tag list.
    tag(39, u16(id) + u16(frames) + inner.bytes() + u16(0));
}

// Format byte 5 with four bytes per pixel in A, R, G, B order. Without alpha the first byte is
// zero and colours come from pixel(); with alpha all four come straight from the premultiplied
// scan line.
void SwfWriter::lossless(int id, const QImage& src, bool alpha) {
    const QImage img =
        src.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QByteArray raw;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const QRgb pm = reinterpret_cast<const QRgb*>(img.constScanLine(y))[x];
            raw.append(char(alpha ? qAlpha(pm) : 0)).append(char(qRed(alpha ? pm : p)));
            raw.append(char(qGreen(alpha ? pm : p))).append(char(qBlue(alpha ? pm : p)));
        }
    BitWriter w;
    w.u16(id);
    w.u8(5);
    w.u16(img.width());
    w.u16(img.height());
    w.raw(zlib(raw));
    tag(alpha ? 36 : 20, w.bytes());
}

void SwfWriter::losslessMapped(int id, const QImage& src, bool alpha) {
    std::vector<QRgb> table;
    QByteArray indices;
    // Rows are padded to a multiple of four indices with zeros: width 5 gives stride 8.
    const int stride = (src.width() + 3) & ~3;
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < stride; ++x) {
            if (x >= src.width()) {
                indices.append(char(0));
                continue;
            }
            const QRgb p = src.pixel(x, y);
            // The palette keeps colours in first-seen order with a linear search, so indices
            // depend on scan order.
            auto it = std::find(table.begin(), table.end(), p);
            if (it == table.end()) it = table.insert(table.end(), p);
            indices.append(char(it - table.begin()));
        }
    }
    QByteArray raw;
    for (QRgb p : table) {
        // With alpha, entries are premultiplied RGB followed by alpha; without, plain RGB.
        const QRgb pm = qPremultiply(p);
        raw.append(char(qRed(alpha ? pm : p)))
            .append(char(qGreen(alpha ? pm : p)))
            .append(char(qBlue(alpha ? pm : p)));
        if (alpha) raw.append(char(qAlpha(p)));
    }
    raw.append(indices);
    BitWriter w;
    w.u16(id);
    w.u8(3);
    w.u16(src.width());
    w.u16(src.height());
    // The table size is stored minus one: 256 colours give 255.
    w.u8(int(table.size()) - 1);
    w.raw(zlib(raw));
    tag(alpha ? 36 : 20, w.bytes());
}

void SwfWriter::jpeg2(int id, const QByteArray& jpeg) {
    tag(21, u16(id) + jpeg);
}

void SwfWriter::jpeg3(int id, const QByteArray& jpeg, const QByteArray& alpha) {
    BitWriter w;
    w.u16(id);
    w.u32(uint32_t(jpeg.size()));
    w.raw(jpeg);
    // The alpha plane is zlib-compressed after the JPEG data, whose length precedes it.
    w.raw(zlib(alpha));
    tag(35, w.bytes());
}

void SwfWriter::jpegWithTables(int id, const QByteArray& jpeg) {
    // Quantisation and Huffman tables go to JPEGTables, the rest to DefineBits.
    QByteArray tables("\xFF\xD8", 2), image("\xFF\xD8", 2);
    // Each segment after the start marker has a big-endian length counting its own two bytes, so a
    // segment spans len + 2 bytes with its marker. At the start-of-scan marker the rest of the
    // file goes to the image unchanged.
    qsizetype i = 2;
    while (i + 4 <= jpeg.size()) {
        const uint8_t marker = uint8_t(jpeg[i + 1]);
        if (marker == 0xDA) {
            image.append(jpeg.mid(i));
            break;
        }
        const int len = (uint8_t(jpeg[i + 2]) << 8) | uint8_t(jpeg[i + 3]);
        const QByteArray segment = jpeg.mid(i, len + 2);
        (marker == 0xDB || marker == 0xC4 ? tables : image).append(segment);
        i += len + 2;
    }
    tables.append("\xFF\xD9", 2);
    // Only the first call writes the tables, so later images share them.
    if (!tablesWritten_) tag(8, tables);
    tablesWritten_ = true;
    tag(6, u16(id) + image);
}

QByteArray SwfWriter::finish(bool compressed, int frames) const {
    BitWriter head;
    // Without a stage in twips, pixels times 20 is used: 550 by 400 becomes 11000 by 8000.
    head.rect(stage_.value_or(QRect(0, 0, pixels_.width() * 20, pixels_.height() * 20)));
    // Frame rate in 8.8 form: 12 fps is 3072.
    head.u16(int(std::lround(fps_ * 256)));
    int count = frames;
    if (count < 0) {
        count = 0;
        // Count the top-level ShowFrame tags.
        const QByteArray& b = bytes();
        qsizetype i = 0;
        // Walks headers and skips bodies by length, so frames inside sprites are not counted.
        while (i + 2 <= b.size()) {
            const int h = uint8_t(b[i]) | (uint8_t(b[i + 1]) << 8);
            qsizetype len = h & 0x3F, at = i + 2;
            if (len == 0x3F) {
                len = qsizetype(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8) |
                                (uint8_t(b[at + 2]) << 16) | (uint32_t(uint8_t(b[at + 3])) << 24));
                at += 4;
            }
            if ((h >> 6) == 1) ++count;
            i = at + len;
        }
    }
    head.u16(count);
    // The trailing zero u16 is the end tag of the main timeline.
    const QByteArray body = head.bytes() + bytes() + u16(0);
    BitWriter file;
    file.raw(compressed ? "CWS" : "FWS");
    file.u8(version_);
    // The length counts the 8-byte header plus the uncompressed body, also when the body is
    // compressed.
    file.u32(uint32_t(body.size() + 8));
    return file.bytes() + (compressed ? zlib(body) : body);
}

QByteArray SwfWriter::finishLzma() const {
    const QByteArray plain = finish(false);
    // Everything after the uncompressed file's 8-byte header is compressed.
    const auto [props, packed] = lzma(plain.mid(8));
    BitWriter file;
    file.raw("ZWS");
    file.u8(version_);
    // The total uncompressed file size, then the packed size, then the 5 property bytes before the
    // data.
    file.u32(uint32_t(plain.size()));
    file.u32(uint32_t(packed.size()));
    return file.bytes() + props + packed;
}

std::pair<QByteArray, QByteArray> lzma(const QByteArray& raw) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream zs = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&zs, &options) != LZMA_OK) return {};
    // The output buffer is sized once, at twice the input plus 1024 bytes.
    QByteArray out(raw.size() * 2 + 1024, '\0');
    zs.next_in = reinterpret_cast<const uint8_t*>(raw.constData());
    zs.avail_in = size_t(raw.size());
    zs.next_out = reinterpret_cast<uint8_t*>(out.data());
    zs.avail_out = size_t(out.size());
    // Loops until lzma_code stops returning LZMA_OK, which happens at stream end or on an error.
    while (lzma_code(&zs, LZMA_FINISH) == LZMA_OK) {
    }
    out.resize(qsizetype(zs.total_out));
    lzma_end(&zs);
    // The ".lzma" header: 5 property bytes, then an 8-byte size left out here.
    return {out.left(5), out.mid(13)};
}

QByteArray jpegBytes(const QImage& img, int quality) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // Converting to RGB32 drops any alpha before Qt's JPEG writer encodes into memory.
    img.convertToFormat(QImage::Format_RGB32).save(&buf, "JPEG", quality);
    return out;
}

QByteArray zlib(const QByteArray& raw) {
    // compressBound gives the worst-case size; compress writes a zlib stream with header and
    // stores the real length for the resize.
    uLongf len = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(len), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &len,
             reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()));
    out.resize(qsizetype(len));
    return out;
}

}  // namespace fixture
