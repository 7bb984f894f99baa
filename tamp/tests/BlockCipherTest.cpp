// The table-driven cipher against a model that follows the bit-level
// description literally. The model itself is checked against the published
// test vector when run with the standard bit order and final exchange.
#include "BlockCipher.h"
#include "DesTables.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

using Bytes8 = std::array<std::uint8_t, 8>;
using Bits = std::vector<int>;

// Three switches let one model produce both bit orders; the two combinations in use follow.
struct Layout {
    bool lsbFirstBytes;   // bit 1 is the least significant bit of byte 0
    bool sboxLsbFirst;    // a box output enters its positions low bit first
    bool exchangeHalves;  // output is IP^-1(R16 L16) instead of IP^-1(L16 R16)
};
// The layout the library's table-driven cipher must match: bytes read from the low bit, box
// outputs low bit first, and halves joined without the final exchange.
constexpr Layout kPacked{true, true, false};
constexpr Layout kStandard{false, false, true};

// Bit k is bit k%8 of byte k/8, counted from the low end in the packed layout and from the high
// end in the standard one. For k = 9 that is mask 0x02 of byte 1 against 0x40.
Bits toBits(const Bytes8& b, const Layout& l) {
    Bits bits(64);
    for (int k = 0; k < 64; ++k)
        bits[k] = l.lsbFirstBytes ? (b[k / 8] >> (k % 8)) & 1 : (b[k / 8] >> (7 - k % 8)) & 1;
    return bits;
}

Bytes8 fromBits(const Bits& bits, const Layout& l) {
    Bytes8 b{};
    for (int k = 0; k < 64; ++k)
        if (bits[k]) b[k / 8] |= l.lsbFirstBytes ? (1 << (k % 8)) : (1 << (7 - k % 8));
    return b;
}

// Tables hold 1-based positions, hence the minus one. The output length is the table's length,
// which is how E widens 32 bits to 48.
template <std::size_t N>
Bits permute(const Bits& in, const std::uint8_t (&table)[N]) {
    Bits out(N);
    for (std::size_t i = 0; i < N; ++i) out[i] = in[table[i] - 1];
    return out;
}

// The 56 bits chosen by PC1 split into two 28-bit halves. Both halves rotate left again each
// round, so the shifts add up, and PC2 picks 48 of the joined 56 bits as that round's key.
std::vector<Bits> roundKeys(const Bytes8& key, const Layout& l) {
    const Bits cd = permute(toBits(key, l), tamp::des::kPC1);
    Bits c(cd.begin(), cd.begin() + 28), d(cd.begin() + 28, cd.end());
    std::vector<Bits> keys;
    for (int r = 0; r < 16; ++r) {
        std::rotate(c.begin(), c.begin() + tamp::des::kShifts[r], c.end());
        std::rotate(d.begin(), d.begin() + tamp::des::kShifts[r], d.end());
        Bits joined = c;
        joined.insert(joined.end(), d.begin(), d.end());
        keys.push_back(permute(joined, tamp::des::kPC2));
    }
    return keys;
}

Bits f(const Bits& r, const Bits& k, const Layout& l) {
    Bits x = permute(r, tamp::des::kE);
    for (int i = 0; i < 48; ++i) x[i] ^= k[i];
    Bits s(32);
    for (int box = 0; box < 8; ++box) {
        const int* b = &x[6 * box];
        // The outer bits of the six pick the row and the middle four pick the column: bits
        // 1,0,1,1,0,1 give row 3 and column 6.
        const int v = tamp::des::kS[box][b[0] * 2 + b[5]][b[1] * 8 + b[2] * 4 + b[3] * 2 + b[4]];
        for (int t = 0; t < 4; ++t)
            s[4 * box + t] = l.sboxLsbFirst ? (v >> t) & 1 : (v >> (3 - t)) & 1;
    }
    return permute(s, tamp::des::kP);
}

Bytes8 model(const Bytes8& key, const Bytes8& block, const Layout& l, bool decipher) {
    const auto keys = roundKeys(key, l);
    const Bits x = permute(toBits(block, l), tamp::des::kIP);
    Bits left(x.begin(), x.begin() + 32), right(x.begin() + 32, x.end());
    for (int i = 0; i < 16; ++i) {
        if (!decipher) {
            Bits fr = f(right, keys[i], l);
            for (int j = 0; j < 32; ++j) fr[j] ^= left[j];
            left = right;
            right = fr;
        } else {
            Bits fl = f(left, keys[15 - i], l);
            for (int j = 0; j < 32; ++j) fl[j] ^= right[j];
            right = left;
            left = fl;
        }
    }
    Bits joined = l.exchangeHalves ? right : left;
    const Bits& second = l.exchangeHalves ? left : right;
    joined.insert(joined.end(), second.begin(), second.end());
    return fromBits(permute(joined, tamp::des::kFP), l);
}

TEST(BlockCipher, ModelMatchesPublishedVectorInStandardLayout) {
    const Bytes8 key{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    const Bytes8 plain{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const Bytes8 expected{0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    EXPECT_EQ(model(key, plain, kStandard, false), expected);
}

// Key bytes past keyLen stay zero while the cipher sees only keyLen bytes, so a short or empty key
// must act like the zero-padded eight bytes. The fixed seed makes every run use the same blocks.
TEST(BlockCipher, TablesAgreeWithModelAndInvert) {
    std::mt19937 rng(7);
    for (int keyLen : {0, 3, 5, 8}) {
        for (int n = 0; n < 40; ++n) {
            Bytes8 key{}, block{};
            for (int i = 0; i < keyLen; ++i) key[i] = static_cast<std::uint8_t>(rng());
            for (auto& b : block) b = static_cast<std::uint8_t>(rng());
            const tamp::BlockCipher cipher(
                std::string_view(reinterpret_cast<const char*>(key.data()), keyLen));

            Bytes8 enc{}, dec{};
            cipher.encipher(block.data(), enc.data());
            ASSERT_EQ(enc, model(key, block, kPacked, false)) << "key length " << keyLen;
            EXPECT_NE(enc, block);
            cipher.decipher(enc.data(), dec.data());
            ASSERT_EQ(dec, block);
            EXPECT_EQ(model(key, enc, kPacked, true), block);
        }
    }
}

}  // namespace
