#pragma once
// One G.729 frame as its eleven parameters, and the 80-bit payload layout
// they travel in: widths 8, 10, 8, 1, 13, 4, 7, 5, 13, 4, 7 bits, most
// significant bit first, 10 bytes.

#include <array>
#include <cstddef>
#include <cstdint>

namespace camcodec {

inline constexpr size_t kG729FrameBytes = 10;
inline constexpr size_t kG729FrameSamples = 80;
inline constexpr std::array<int, 11> kG729ParamBits = {8, 10, 8, 1, 13, 4, 7, 5, 13, 4, 7};

using G729Params = std::array<uint16_t, 11>;

// Bits of a parameter above its width are ignored.
void packG729Frame(const G729Params& params, uint8_t out[kG729FrameBytes]);
G729Params unpackG729Frame(const uint8_t in[kG729FrameBytes]);

}  // namespace camcodec
