#pragma once
// The picture format of calls: 176 x 144 pixels, 24-bit blue-green-red,
// rows stored bottom row first, no row padding (528 bytes per row).

#include <cstddef>

namespace camcodec {

inline constexpr int kFrameWidth = 176;
inline constexpr int kFrameHeight = 144;
inline constexpr size_t kFrameRowBytes = kFrameWidth * 3;
inline constexpr size_t kFrameBytes = kFrameRowBytes * kFrameHeight;  // 76032
// At most this much of one encoded frame is copied out of the encoder.
inline constexpr size_t kEncodedCopyLimit = 6144;
// Only frames up to this size are sent.
inline constexpr size_t kMaxSentFrameBytes = 4096;

}  // namespace camcodec
