/*
 * Places child rectangles against a parent by anchor kind. Each kind gives four percentages of the
 * parent's width or height. anchoredOffset turns a design-time position into offsets from those
 * shares, and placeAnchored adds the offsets back onto any parent rectangle. Sums run in 64 bits
 * and are clamped to the int32 range.
 */
#include "veneer/AnchorLayout.h"

#include <algorithm>
#include <cstdint>

namespace veneer {

Rect anchorShares(uint32_t anchors) {
    static const Rect kShares[kAnchorKinds] = {
        {0, 0, 0, 0},     {100, 0, 100, 0},   {0, 100, 0, 100}, {100, 100, 100, 100},
        {0, 0, 0, 100},   {100, 0, 100, 100}, {0, 0, 100, 0},   {0, 100, 100, 100},
        {0, 0, 100, 100}, {50, 50, 50, 50},
    };
    // An anchor kind past the table yields all-zero shares, so the child keeps fixed offsets from
    // the parent's top-left corner.
    return anchors < kAnchorKinds ? kShares[anchors] : Rect{};
}

namespace {
// 64-bit products: a hostile file's shares and sizes cannot overflow them.
int64_t share(int32_t percent, int64_t size) {
    return int64_t(percent) * size / 100;
}
int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

Rect placeAnchored(const Rect& offset, const Rect& shares, const Rect& parent) {
    const int64_t w = int64_t(parent.right) - parent.left;
    const int64_t h = int64_t(parent.bottom) - parent.top;
    // Example: parent {0,0,200,100}, shares.left 50 and offset.left -10 give left 0 - 10 +
    // 50*200/100 = 90.
    return {clamp32(int64_t(parent.left) + offset.left + share(shares.left, w)),
            clamp32(int64_t(parent.top) + offset.top + share(shares.top, h)),
            clamp32(int64_t(parent.left) + offset.right + share(shares.right, w)),
            clamp32(int64_t(parent.top) + offset.bottom + share(shares.bottom, h))};
}

Rect anchoredOffset(const Rect& position, const Rect& shares, const Rect& parentDesign) {
    const int64_t w = int64_t(parentDesign.right) - parentDesign.left;
    const int64_t h = int64_t(parentDesign.bottom) - parentDesign.top;
    return {clamp32(int64_t(position.left) - parentDesign.left - share(shares.left, w)),
            clamp32(int64_t(position.top) - parentDesign.top - share(shares.top, h)),
            clamp32(int64_t(position.right) - parentDesign.left - share(shares.right, w)),
            clamp32(int64_t(position.bottom) - parentDesign.top - share(shares.bottom, h))};
}

}  // namespace veneer
