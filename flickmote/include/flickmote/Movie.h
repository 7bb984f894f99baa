// The parts of a Flash movie that the native player understands: the header,
// the characters defined in the file and the timelines that place them.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace flickmote {

// A file that cannot be read: its reason is shown to the user.
struct SwfError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that is no movie at all (or cannot be opened): not even the
// fallback player is given it. Other SwfErrors are movies the native reader
// judges malformed, which the fallback player may still play.
struct NotAMovie : SwfError {
    using SwfError::SwfError;
};

// Per-channel multiply and add, applied to red, green, blue and alpha.
struct ColorTransform {
    float mul[4] = {1.f, 1.f, 1.f, 1.f};
    float add[4] = {0.f, 0.f, 0.f, 0.f};  // in colour levels (0..255)

    bool isIdentity() const;
    QColor apply(const QColor& c) const;
    // This transform followed by the outer one (a child inside its parent).
    ColorTransform then(const ColorTransform& outer) const;
    bool operator==(const ColorTransform& o) const;
};

struct GradientStop {
    double ratio = 0;  // 0..255
    QColor color;
};

struct FillStyle {
    enum Kind { Solid, Linear, Radial, Focal, Bitmap };
    Kind kind = Solid;
    QColor color;
    QTransform matrix;  // gradient square or bitmap pixels into shape twips
    std::vector<GradientStop> stops;
    int spread = 0;          // 0 pad, 1 reflect, 2 repeat
    bool linearRgb = false;  // stops blended in linear light instead of sRGB
    double focal = 0;
    uint16_t bitmapId = 0;
    bool bitmapRepeat = true;
    bool bitmapSmooth = true;
};

struct LineStyle {
    double width = 0;  // twips
    QColor color;
    bool hasFill = false;
    FillStyle fill;
    int startCap = 0;  // 0 round, 1 none, 2 square
    int endCap = 0;
    int join = 0;  // 0 round, 1 bevel, 2 miter
    double miterLimit = 3;
    // The width does not follow the shape's own horizontal or vertical scale.
    bool noHScale = false;
    bool noVScale = false;
};

// Fill and line styles valid from a point of the shape on.
struct StyleGroup {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
};

// One edge in absolute twips with the styles on its two sides.
struct Edge {
    QPointF from, control, to;
    bool curved = false;
    int group = 0;
    int fill0 = 0, fill1 = 0, line = 0;  // 1-based style indices, 0 = none
};

struct ShapeDef {
    QRectF bounds;
    bool nonZero = false;  // non-zero winding fill rule instead of even-odd
    std::vector<StyleGroup> groups;
    std::vector<Edge> edges;
};

struct MorphDef {
    QRectF startBounds, endBounds;
    StyleGroup startStyles, endStyles;
    std::vector<Edge> startEdges, endEdges;
    // The shape at ratio 0..1 between start and end.
    ShapeDef at(double ratio) const;
};

struct BitmapDef {
    QImage image;  // ARGB32_Premultiplied
};

struct Action {
    // Script: a whole DoAction body beyond these simple actions, run by the
    // script interpreter.
    enum Op { Stop, Play, GotoFrame, NextFrame, PrevFrame, GotoLabel, Script };
    Op op = Stop;
    int frame = 0;
    QString label;
    QByteArray code;
};

// A script a movie clip runs on an event of its own (onClipEvent).
struct ClipAction {
    enum Event : uint32_t { Load = 0x1, EnterFrame = 0x2, Initialize = 0x200, Construct = 0x40000 };
    uint32_t events = 0;
    QByteArray code;
};

struct PlaceOp {
    int version = 2;
    int depth = 0;
    bool move = false;
    std::optional<uint16_t> character;
    std::optional<QTransform> matrix;
    std::optional<ColorTransform> cxform;
    std::optional<uint16_t> ratio;
    std::optional<uint16_t> clipDepth;
    std::optional<QString> name;  // instance name, for scripts
    std::shared_ptr<const std::vector<ClipAction>> clipActions;
};

struct RemoveOp {
    int depth = 0;
};

using DisplayOp = std::variant<PlaceOp, RemoveOp>;

struct Frame {
    std::vector<DisplayOp> ops;
    std::vector<Action> actions;
    QString label;
};

struct Timeline {
    std::vector<Frame> frames;  // never empty once read
    int frameOfLabel(const QString& label) const;
};

struct SpriteDef {
    Timeline timeline;
};

using Character = std::variant<std::shared_ptr<ShapeDef>, std::shared_ptr<MorphDef>,
                               std::shared_ptr<BitmapDef>, std::shared_ptr<SpriteDef>>;

struct TagInfo {
    int code = 0;
    QString name;
    uint32_t length = 0;
    int depth = 0;  // 0 for the file, 1 inside a sprite
};

struct Movie {
    QByteArray signature;  // "FWS", "CWS" or "ZWS"
    int version = 0;
    uint32_t fileLength = 0;
    QRectF frameRect;  // twips
    double frameRate = 0;
    int declaredFrames = 0;
    std::optional<QColor> background;
    bool actionScript3 = false;
    bool scripted = false;  // has frame scripts beyond stop, play and goto
    bool hasSound = false;  // sound tags are read past: the native player is silent
    Timeline main;
    std::map<uint16_t, Character> characters;
    std::vector<TagInfo> tags;
    // What the native renderer cannot play; empty when it plays the whole movie.
    QStringList unsupported;

    int frameCount() const { return int(main.frames.size()); }
    // The movie's own size in whole pixels, 20 twips each, fractions cut off.
    QSize pixelSize() const;
    bool playsNatively() const { return unsupported.isEmpty(); }
};

}  // namespace flickmote
