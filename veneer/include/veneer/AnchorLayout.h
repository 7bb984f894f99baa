#pragma once
// Anchored layout: an object keeps an offset from the anchored share of its
// parent's size, so it follows an edge, grows with the parent or stays
// centred as the parent is resized.

#include <cstdint>

#include "SkinTypes.h"

namespace veneer {

constexpr uint32_t kAnchorKinds = 10;

// The shares (percent of the parent's width for left and right, of its
// height for top and bottom) of anchor kind 0-9; all zero for another kind.
Rect anchorShares(uint32_t anchors);

// left = x1 + offset.left + share.left * W / 100, and so on for the other
// three edges (W, H the parent's size; the division truncates).
Rect placeAnchored(const Rect& offset, const Rect& shares, const Rect& parent);

// The inverse: the offset that places `position` inside `parentDesign`
// (offset = position - share * size / 100, relative to the parent's corner).
Rect anchoredOffset(const Rect& position, const Rect& shares, const Rect& parentDesign);

}  // namespace veneer
