/*
 * Packs eleven G.729 parameters into 80 bits, most significant bit first, and reads them back in
 * the same order.
 */
#include "camcodec/G729Frame.h"

#include <cstring>

namespace camcodec {

void packG729Frame(const G729Params& params, uint8_t out[kG729FrameBytes]) {
    std::memset(out, 0, kG729FrameBytes);
    size_t bit = 0;
    for (size_t p = 0; p < params.size(); ++p) {
        const int width = kG729ParamBits[p];
        for (int b = width - 1; b >= 0; --b, ++bit) {
            // Bit n lands in byte n/8 under mask 0x80 >> (n % 8). For example, parameter 1 (10
            // bits) takes bits 8 to 17, and bits above a parameter's width are never read.
            if ((params[p] >> b) & 1u) out[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
        }
    }
}

G729Params unpackG729Frame(const uint8_t in[kG729FrameBytes]) {
    G729Params params{};
    size_t bit = 0;
    for (size_t p = 0; p < params.size(); ++p) {
        uint16_t value = 0;
        for (int b = 0; b < kG729ParamBits[p]; ++b, ++bit) {
            value = static_cast<uint16_t>((value << 1) | ((in[bit / 8] >> (7 - bit % 8)) & 1u));
        }
        params[p] = value;
    }
    return params;
}

}  // namespace camcodec
