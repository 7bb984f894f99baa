// Turns a shape's edges into painter paths and fills and strokes them with
// the shape's styles under a colour transform.
#pragma once

#include <QPainter>
#include <QPainterPath>
#include <unordered_map>
#include <vector>

#include "flickmote/Movie.h"

namespace flickmote {

class ShapePainter {
public:
    explicit ShapePainter(const Movie& movie) : movie_(movie) {}

    // Paints in the painter's current transform (shape twips to device).
    // `mask` paints every fill opaque, for clip layers; `cacheable` keeps the
    // built paths for the next frame (false for morph shapes of a passing ratio).
    void paint(QPainter& p, const ShapeDef& shape, const ColorTransform& cx, bool mask,
               bool cacheable);
    // Device pixels per stage twip: the width of non-scaling lines.
    void setStageScale(double scale) { stageScale_ = scale; }

private:
    struct Layer {
        std::vector<std::pair<const FillStyle*, QPainterPath>> fills;
        std::vector<std::pair<const LineStyle*, QPainterPath>> lines;
    };
    using Compiled = std::vector<Layer>;

    static Compiled compile(const ShapeDef& shape);
    QBrush brush(const FillStyle& f, const ColorTransform& cx);
    QImage bitmap(uint16_t id, const ColorTransform& cx);

    const Movie& movie_;
    double stageScale_ = 1.0 / 20;
    std::unordered_map<const ShapeDef*, Compiled> cache_;
    struct Tinted {
        uint16_t id;
        ColorTransform cx;
        QImage image;
    };
    std::vector<Tinted> tinted_;
};

}  // namespace flickmote
