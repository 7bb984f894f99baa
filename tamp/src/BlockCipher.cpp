#include "BlockCipher.h"

#include "DesTables.h"

#include <cstring>

namespace tamp {
namespace {

// With the byte and bit numbering of the packed form, a block loaded as a
// little-endian 64-bit word has bit k of the tables at bit k - 1 of the word.
std::uint64_t load(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void store(std::uint64_t v, std::uint8_t* p) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t rotr32(std::uint32_t v, unsigned s) {
    return s == 0 ? v : (v >> s) | (v << (32 - s));
}

// Lookup tables built once: the two 64-bit permutations one input byte at a
// time, and each substitution box merged with the permutation that follows it.
struct Tables {
    std::uint64_t ip[8][256];
    std::uint64_t fp[8][256];
    std::uint32_t sp[8][64];

    Tables() {
        for (int b = 0; b < 8; ++b) {
            for (int v = 0; v < 256; ++v) {
                std::uint64_t a = 0, c = 0;
                for (int i = 0; i < 64; ++i) {
                    const int srcIp = des::kIP[i] - 1;
                    const int srcFp = des::kFP[i] - 1;
                    if (srcIp / 8 == b && ((v >> (srcIp % 8)) & 1)) a |= std::uint64_t{1} << i;
                    if (srcFp / 8 == b && ((v >> (srcFp % 8)) & 1)) c |= std::uint64_t{1} << i;
                }
                ip[b][v] = a;
                fp[b][v] = c;
            }
        }
        for (int box = 0; box < 8; ++box) {
            for (int idx = 0; idx < 64; ++idx) {
                // idx bit 0 is the first of the box's six input bits.
                const int row = ((idx & 1) << 1) | ((idx >> 5) & 1);
                const int col = (((idx >> 1) & 1) << 3) | (((idx >> 2) & 1) << 2) |
                                (((idx >> 3) & 1) << 1) | ((idx >> 4) & 1);
                const std::uint32_t sOut = std::uint32_t{des::kS[box][row][col]} << (4 * box);
                std::uint32_t p = 0;
                for (int i = 0; i < 32; ++i)
                    if ((sOut >> (des::kP[i] - 1)) & 1) p |= std::uint32_t{1} << i;
                sp[box][idx] = p;
            }
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

std::uint64_t permute(const std::uint64_t (&tab)[8][256], std::uint64_t v) {
    std::uint64_t r = 0;
    for (int b = 0; b < 8; ++b) r |= tab[b][(v >> (8 * b)) & 0xFF];
    return r;
}

// f(R, K): the expansion takes six consecutive bits of R (wrapping) for each
// box, starting one bit before the box's four-bit group.
std::uint32_t feistel(const Tables& t, std::uint32_t r, const std::uint8_t (&k)[8]) {
    std::uint32_t out = 0;
    for (unsigned box = 0; box < 8; ++box) {
        const unsigned idx = (rotr32(r, (4 * box + 31) % 32) & 63u) ^ k[box];
        out |= t.sp[box][idx];
    }
    return out;
}

}  // namespace

BlockCipher::BlockCipher(std::string_view key) {
    std::uint8_t keyBytes[8] = {};
    std::memcpy(keyBytes, key.data(), key.size() < 8 ? key.size() : 8);
    const std::uint64_t k = load(keyBytes);

    std::uint32_t c = 0, d = 0;
    for (int i = 0; i < 28; ++i) {
        c |= static_cast<std::uint32_t>((k >> (des::kPC1[i] - 1)) & 1) << i;
        d |= static_cast<std::uint32_t>((k >> (des::kPC1[28 + i] - 1)) & 1) << i;
    }
    const auto rotate28 = [](std::uint32_t v, int s) {
        // Moving every bit s places toward bit 1 of the table numbering.
        return ((v >> s) | (v << (28 - s))) & 0x0FFFFFFFu;
    };
    for (int round = 0; round < 16; ++round) {
        c = rotate28(c, des::kShifts[round]);
        d = rotate28(d, des::kShifts[round]);
        const std::uint64_t cd = std::uint64_t{c} | (std::uint64_t{d} << 28);
        std::uint64_t sub = 0;
        for (int i = 0; i < 48; ++i) sub |= ((cd >> (des::kPC2[i] - 1)) & 1) << i;
        for (int box = 0; box < 8; ++box)
            roundKeys_[round][box] = static_cast<std::uint8_t>((sub >> (6 * box)) & 63);
    }
}

void BlockCipher::encipher(const std::uint8_t in[8], std::uint8_t out[8]) const {
    const Tables& t = tables();
    const std::uint64_t x = permute(t.ip, load(in));
    std::uint32_t l = static_cast<std::uint32_t>(x);
    std::uint32_t r = static_cast<std::uint32_t>(x >> 32);
    for (int round = 0; round < 16; ++round) {
        const std::uint32_t newR = l ^ feistel(t, r, roundKeys_[round]);
        l = r;
        r = newR;
    }
    store(permute(t.fp, std::uint64_t{l} | (std::uint64_t{r} << 32)), out);
}

void BlockCipher::decipher(const std::uint8_t in[8], std::uint8_t out[8]) const {
    const Tables& t = tables();
    const std::uint64_t x = permute(t.ip, load(in));
    std::uint32_t l = static_cast<std::uint32_t>(x);
    std::uint32_t r = static_cast<std::uint32_t>(x >> 32);
    for (int round = 15; round >= 0; --round) {
        const std::uint32_t newL = r ^ feistel(t, l, roundKeys_[round]);
        r = l;
        l = newL;
    }
    store(permute(t.fp, std::uint64_t{l} | (std::uint64_t{r} << 32)), out);
}

void BlockCipher::encipherBlocks(const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) const {
    for (std::size_t i = 0; i < blocks; ++i) encipher(in + 8 * i, out + 8 * i);
}

void BlockCipher::decipherBlocks(const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) const {
    for (std::size_t i = 0; i < blocks; ++i) decipher(in + 8 * i, out + 8 * i);
}

}  // namespace tamp
