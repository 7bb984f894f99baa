// Writes small Flash movies for the tests: tags, shapes with their styles,
// bitmaps, sprites and frame actions, in twips unless a name says otherwise.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QTransform>
#include <optional>
#include <vector>

#include "flickmote/Movie.h"

namespace fixture {

class BitWriter {
public:
    void ub(uint32_t v, int bits);
    void sb(int32_t v, int bits) { ub(uint32_t(v), bits); }
    void align();
    void u8(int v);
    void u16(int v);
    void u32(uint32_t v);
    void raw(const QByteArray& b);
    void rect(const QRect& r);
    void matrix(const QTransform& m);
    void cxform(const flickmote::ColorTransform& c, bool alpha);
    void rgb(const QColor& c);
    void rgba(const QColor& c);
    QByteArray bytes();

    static int sbits(std::initializer_list<int32_t> values);

private:
    QByteArray out_;
    uint8_t cur_ = 0;
    int used_ = 0;
};

// One shape: its styles and edges. Style indices are 1-based as in the file.
class ShapeBuilder {
public:
    explicit ShapeBuilder(int version) : version_(version) {}
    int solid(const QColor& c);
    // `interpolation` 1 blends in linear RGB.
    int gradient(int type, const QTransform& m, const std::vector<std::pair<int, QColor>>& stops,
                 double focal = 0, int spread = 0, int interpolation = 0);
    int bitmap(int id, const QTransform& m, int type = 0x41);
    int line(int width, const QColor& c);
    // DefineShape4 line style, optionally not following the shape's scale.
    int line2(int width, const QColor& c, int cap, int join, bool noHScale = false,
              bool noVScale = false);

    void select(int fill0, int fill1, int line);  // style change without move
    void moveTo(QPoint p, int fill0, int fill1, int line);
    void lineTo(QPoint p);
    void curveTo(QPoint control, QPoint p);
    void rect(const QRect& r, int fill, int line = 0);
    void circle(QPoint c, int radius, int fill, int line = 0);
    // Begins a new group of styles (DefineShape2 and later).
    void newStyles();

    QByteArray build() const;  // the SHAPEWITHSTYLE record
    QByteArray edgesOnly(int fillBits, int lineBits) const;

private:
    struct Record {
        enum Kind { Style, Line, Curve, NewStyles } kind;
        QPoint move;
        bool hasMove = false;
        int fill0 = -1, fill1 = -1, line = -1;
        QPoint control, to;
        size_t group = 0;
    };
    struct Group {
        std::vector<QByteArray> fills, lines;
    };
    void writeStyles(BitWriter& w, const Group& g) const;
    void writeEdges(BitWriter& w, int fillBits, int lineBits) const;

    int version_;
    std::vector<Group> groups_{1};
    std::vector<Record> records_;
    QPoint pos_;
};

// A sequence of tags: the main timeline or a sprite's.
class Tags {
public:
    void tag(int code, const QByteArray& body);
    void showFrame() { tag(1, {}); }
    void place(int depth, int id, std::optional<QTransform> m = std::nullopt,
               std::optional<flickmote::ColorTransform> cx = std::nullopt,
               std::optional<int> ratio = std::nullopt, std::optional<int> clipDepth = std::nullopt,
               bool move = false, int version = 2);
    // PlaceObject2 of a character with an instance name, for scripts, and
    // its onClipEvent scripts (event flags, action records) in a movie of
    // version 6 or later.
    void placeNamed(int depth, int id, const QString& name, const QTransform& m = {},
                    const std::vector<std::pair<uint32_t, QByteArray>>& events = {});
    void move(int depth, const QTransform& m) {
        place(depth, -1, m, std::nullopt, std::nullopt, std::nullopt, true);
    }
    void remove(int depth) {
        BitWriter w;
        w.u16(depth);
        tag(28, w.bytes());
    }
    void action(const QByteArray& records) { tag(12, records + QByteArray(1, '\0')); }
    void label(const QString& name) { tag(43, name.toUtf8() + QByteArray(1, '\0')); }
    QByteArray bytes() const { return out_; }

private:
    QByteArray out_;
};

namespace act {
inline QByteArray stop() {
    return QByteArray(1, 0x07);
}
inline QByteArray play() {
    return QByteArray(1, 0x06);
}
inline QByteArray next() {
    return QByteArray(1, 0x04);
}
inline QByteArray prev() {
    return QByteArray(1, 0x05);
}
QByteArray gotoFrame(int frame);
QByteArray gotoLabel(const QString& label);
}  // namespace act

// Assembles the action records of a frame script (ActionScript 1/2).
class Script {
public:
    Script& pool(const QStringList& names);  // constant pool
    Script& str(const QString& s);           // push a string
    Script& num(double n);                   // push a double
    Script& integer(int n);                  // push a 32-bit integer
    Script& boolean(bool b);
    Script& undefined();
    Script& reg(int r);       // push register r
    Script& constant(int i);  // push pool entry i
    Script& op(int code, const QByteArray& body = {});
    Script& store(int r) { return op(0x87, QByteArray(1, char(r))); }
    Script& trace() { return op(0x26); }
    // Branches: forward ones are patched where land() is called, backward
    // ones go to a position from here().
    size_t branch(int code);  // 0x99 jump, 0x9D if
    void land(size_t branch);
    size_t here() const { return size_t(out_.size()); }
    void branchBack(int code, size_t target);
    QByteArray bytes() const { return out_; }

private:
    Script& pushRecord(int type, const QByteArray& value);
    QByteArray out_;
};

class SwfWriter : public Tags {
public:
    explicit SwfWriter(QSize pixels, double fps = 12, int version = 10)
        : pixels_(pixels), fps_(fps), version_(version) {}

    void background(const QColor& c);
    // `flags` is the DefineShape4 flag byte (0x04: non-zero winding fill rule).
    void shape(int id, int version, const ShapeBuilder& s, const QRect& bounds, int flags = 0);
    // A stage in twips, which need not be whole pixels.
    void stageTwips(const QRect& r) { stage_ = r; }
    void morph(int id, const QByteArray& body) { tag(46, u16(id) + body); }
    void sprite(int id, int frames, const Tags& inner);
    void lossless(int id, const QImage& img, bool alpha);        // 24/32-bit format
    void losslessMapped(int id, const QImage& img, bool alpha);  // 8-bit colour-mapped
    void jpeg2(int id, const QByteArray& jpeg);
    void jpeg3(int id, const QByteArray& jpeg, const QByteArray& alpha);
    void jpegWithTables(int id, const QByteArray& jpeg);  // JPEGTables + DefineBits

    // The whole file; "CWS" compresses the body with zlib.
    QByteArray finish(bool compressed = false, int frames = -1) const;
    // The whole file as "ZWS", the body compressed with LZMA.
    QByteArray finishLzma() const;

    static QByteArray u16(int v);

private:
    QSize pixels_;
    std::optional<QRect> stage_;
    double fps_;
    int version_;
    bool tablesWritten_ = false;
};

QByteArray jpegBytes(const QImage& img, int quality = 95);
QByteArray zlib(const QByteArray& raw);
// An LZMA stream: its 5 property bytes and the compressed data.
std::pair<QByteArray, QByteArray> lzma(const QByteArray& raw);

}  // namespace fixture
