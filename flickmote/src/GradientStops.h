// The colour ramp of a gradient fill as Qt gradient stops.
#pragma once

#include <QGradientStops>

#include "flickmote/Movie.h"

namespace flickmote {

// The stops of `fill` under the colour transform `cx`, positions 0..1.
// - Stops are taken in the order written: a stop whose ratio lies below the
//   one before it starts where that one ended (no sorting), so the ramp only
//   runs forward.
// - Stops sharing a ratio make a hard step: the colour to the left is the
//   first of them, the colour to the right the last.
// - A linear-RGB gradient blends in linear light; Qt blends in sRGB, so each
//   span is cut into short pieces whose ends are the linear-light blend.
QGradientStops gradientStops(const FillStyle& fill, const ColorTransform& cx);

}  // namespace flickmote
