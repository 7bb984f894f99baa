/*
 * Checks the packing path from end to end: the LZW stream against a separate bit-level model,
 * where enciphered blocks land and how the fill rule fixes the packed length, round trips over
 * many sizes and kinds of content, and failure on a short area, damaged data or too little output.
 * Inputs come from seeded generators, so a failing case repeats on every run. The packing key is
 * process-wide state: the key test puts the default back before it ends, and the tests that
 * encipher by hand assume that default.
 */
#include <tamp/tamp.h>

#include "BlockCipher.h"
#include "Lzw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr char kFill[] = "%&^SGK*6z7";

Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Words from a small vocabulary: compresses like the texts the client sends.
Bytes textLike(std::size_t n, unsigned seed) {
    static const char* words[] = {"select ",   "UserTel", ", ",  "UserName ", "from ",
                                  "UserBase ", "where ",  "ID>", "'",         "10",
                                  "匿名",      "* ",      "\n",  "order by "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % std::size(words)];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

// The area size is also the in/out length, and a failed call sets it to 0, so on failure the
// returned vector comes back empty.
Bytes packWithArea(const Bytes& src, std::size_t capacity, std::size_t* compressed = nullptr) {
    Bytes out(capacity);
    std::size_t length = capacity;
    tamp::YaData(src.data(), src.size(), out.data(), &length, compressed);
    out.resize(length);
    return out;
}

// Unpacks with maxSize equal to the source size, so each round trip also tests an output area that
// ends up exactly full.
void expectRoundTrip(const Bytes& src) {
    const Bytes packed = tamp::pack(src);
    ASSERT_FALSE(packed.empty()) << "size " << src.size();
    const auto back = tamp::unpack(packed, src.size());
    ASSERT_TRUE(back.has_value()) << "size " << src.size();
    ASSERT_EQ(*back, src) << "size " << src.size();
}

// Five 9-bit codes make 45 bits, so six bytes and one block. Fill copies start at 0, 10 and 20,
// and the block overwrites bytes 0 to 7. The first intact copy at or after offset 6 starts at 10,
// which gives 10 + 1 = 11.
TEST(Pack, ThreeBytesGiveFiveCodesOneBlockAndPackedLengthEleven) {
    const Bytes abc{'a', 'b', 'c'};
    Bytes stream;
    tamp::lzw::compress(abc, stream);
    // 256, 97, 98, 99, 257 in 9 bits each, most significant bit first.
    EXPECT_EQ(stream, (Bytes{0x80, 0x18, 0x4C, 0x46, 0x38, 0x08}));

    std::size_t compressed = 0;
    Bytes area(30);
    std::size_t length = area.size();
    EXPECT_EQ(tamp::YaData(abc.data(), abc.size(), area.data(), &length, &compressed), 6u);
    EXPECT_EQ(compressed, 6u);
    EXPECT_EQ(length, 11u);

    Bytes block(stream);
    block.resize(8, 0);
    Bytes enciphered(8);
    // Enciphers by hand with the first five bytes of the default key, so this check holds only
    // while the global key is the default.
    tamp::BlockCipher("tokal").encipher(block.data(), enciphered.data());
    EXPECT_TRUE(std::equal(enciphered.begin(), enciphered.end(), area.begin()));
    // Behind the block the fill pattern stays where it was laid.
    EXPECT_EQ(std::string(area.begin() + 8, area.end()),
              std::string(kFill).substr(8) + kFill + "%&^SGK*6z7");

    std::uint8_t out[16] = {};
    std::size_t outLen = 0;
    EXPECT_EQ(tamp::UnYaData(area.data(), length, out, sizeof out, &outLen), 3u);
    EXPECT_EQ(outLen, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "abc");
}

// The compressed stream as the service reads it, built by a plain model of
// the code rules: a round trip alone would not notice a width change or a
// reset that encoder and decoder both place wrongly.
Bytes modelStream(const Bytes& in) {
    std::map<std::string, unsigned> dict;
    unsigned next = 0;
    // Every single byte is its own code, and next skips 256 and 257, the clear and end codes.
    const auto reset = [&] {
        dict.clear();
        for (unsigned c = 0; c < 256; ++c) dict[std::string(1, static_cast<char>(c))] = c;
        next = 258;
    };
    // The width follows the next free code at the moment a code is written, before the new entry
    // is added. With next = 511 a code still takes 9 bits, and from 512 on it takes 10.
    const auto width = [&] {
        return next < 512 ? 9u : next < 1024 ? 10u : next < 2048 ? 11u : 12u;
    };
    std::vector<std::pair<unsigned, unsigned>> codes;  // code, width
    reset();
    codes.push_back({256, 9});
    std::string current;
    for (std::uint8_t b : in) {
        const std::string extended = current + static_cast<char>(b);
        if (current.empty() || dict.count(extended)) {
            current = extended;
            continue;
        }
        codes.push_back({dict[current], width()});
        dict[extended] = next++;
        // When next reaches 4093, the clear code goes out at 12 bits and the dictionary restarts
        // at 258. Only then does the byte that failed to extend begin the next string.
        if (next == 4093) {
            codes.push_back({256, width()});
            reset();
        }
        current = std::string(1, static_cast<char>(b));
    }
    if (!current.empty()) codes.push_back({dict[current], width()});
    codes.push_back({257, width()});

    Bytes out;
    std::size_t bits = 0;
    for (const auto& [code, w] : codes) {
        // Each code goes out from its highest bit down. Each byte fills from 0x80 downward, and a
        // new byte starts every eighth bit.
        for (unsigned i = w; i-- > 0; ++bits) {
            if (bits % 8 == 0) out.push_back(0);
            if ((code >> i) & 1) out.back() |= static_cast<std::uint8_t>(0x80 >> (bits % 8));
        }
    }
    return out;
}

TEST(Pack, CompressedStreamFollowsTheCodeWidthsAndResetsBitForBit) {
    // Random bytes cross every width and reset the dictionary twice; text and
    // runs make long strings.
    const struct {
        const char* what;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"random 600", randomBytes(600, 11)},
        {"random 9000", randomBytes(9000, 12)},
        {"text 20000", textLike(20000, 13)},
        {"run 5000", Bytes(5000, 'z')},
    };
    for (const auto& c : cases) {
        Bytes stream;
        tamp::lzw::compress(c.data, stream);
        EXPECT_EQ(stream, modelStream(c.data)) << c.what;
    }
}

TEST(Pack, RoundTripsEverySmallSizeAndSpreadOfLargeOnes) {
    for (std::size_t n = 1; n <= 1200; ++n) {
        expectRoundTrip(randomBytes(n, static_cast<unsigned>(n)));
        expectRoundTrip(textLike(n, static_cast<unsigned>(n)));
    }
    // Sizes at and past 4093, powers of two and nearby odd sizes; the runs of one byte build ever
    // longer strings of that byte.
    for (std::size_t n : {4093u, 8191u, 12289u, 65536u, 100003u, 131072u, 204800u}) {
        expectRoundTrip(randomBytes(n, static_cast<unsigned>(n)));
        expectRoundTrip(textLike(n, static_cast<unsigned>(n)));
        expectRoundTrip(Bytes(n, 'x'));  // long runs: strings of every length
    }
}

TEST(Pack, EndCodeAtEveryWidthBoundaryAndAfterDictionaryResets) {
    // Random bytes add about one string per byte, so the prefixes of one
    // buffer end with the dictionary at every size, resets included.
    const Bytes data = randomBytes(9000, 99);
    std::set<unsigned> boundariesHit;
    // The returned next free code shows where the dictionary stood when the end code went out.
    // 511, 1023 and 2047 are the last values at which the end code still takes 9, 10 and 11 bits.
    for (std::size_t n = 200; n <= data.size(); ++n) {
        const Bytes prefix(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        Bytes stream;
        const unsigned next = tamp::lzw::compress(prefix, stream);
        if (next != 511 && next != 1023 && next != 2047 && n % 97 != 0) continue;
        boundariesHit.insert(next);
        expectRoundTrip(prefix);
    }
    EXPECT_TRUE(boundariesHit.count(511) && boundariesHit.count(1023) && boundariesHit.count(2047));
}

// Lzw.h says code 257 ends the stream, so bytes appended after the packed data must not change the
// result.
TEST(Pack, BytesAfterTheEndCodeDoNotMatter) {
    const Bytes src = textLike(5000, 3);
    Bytes packed = tamp::pack(src);
    const Bytes tail = randomBytes(37, 4);
    packed.insert(packed.end(), tail.begin(), tail.end());
    EXPECT_EQ(tamp::unpack(packed, src.size()), src);
}

// 100 random bytes need about a hundred 9-bit codes, far more than the five blocks a 40-byte area
// holds. YaData returns before it writes the lengths, so they stay 0 even though the caller set 1.
TEST(Pack, AreaTooSmallForTheBlocksFails) {
    const Bytes src = randomBytes(100, 5);
    std::size_t compressed = 1;
    const Bytes out = packWithArea(src, 40, &compressed);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(compressed, 0u);
}

// The compressed length is 4, but the search needs p + 10 < 10, so it never runs and the packed
// length is the whole area.
TEST(Pack, PackedLengthIsTheWholeAreaWhenNoFillCopySurvives) {
    const Bytes src{'x'};
    // 27 bits of codes make one block; an area of 10 leaves no whole copy.
    const Bytes out = packWithArea(src, 10);
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(tamp::unpack(out, 1), src);
}

Bytes encipherStream(Bytes stream) {
    stream.resize((stream.size() + 7) / 8 * 8, 0);
    Bytes out(stream.size());
    tamp::BlockCipher("tokal").encipherBlocks(stream.data(), out.data(), stream.size() / 8);
    return out;
}

TEST(Unpack, DamagedDataFailsWithEmptyOutput) {
    struct Case {
        const char* what;
        Bytes stream;
    } cases[] = {
        // 256, 'a', then 300 (not yet defined)
        {"undefined code", {0x80, 0x18, 0x65, 0x80}},
        // 256, 'a', then the stream stops without an end code
        {"no end code", {0x80, 0x18, 0x40}},
        // 256 followed by a clear code's successor that is not a byte
        {"string code right after clear", {0x80, 0x40, 0x80, 0x00}},
    };
    // The output is preset to 0x55 and len to 99, so the test can see that a failure clears both
    // the length and the first output byte.
    for (const Case& c : cases) {
        const Bytes packed = encipherStream(c.stream);
        std::uint8_t out[64];
        std::memset(out, 0x55, sizeof out);
        std::size_t len = 99;
        EXPECT_EQ(tamp::UnYaData(packed.data(), packed.size(), out, sizeof out, &len), 0u)
            << c.what;
        EXPECT_EQ(len, 0u) << c.what;
        EXPECT_EQ(out[0], 0) << c.what;
    }
}

// 5000 equal bytes need exactly 5000 bytes of output, so an area one byte short must fail and one
// of exactly 5000 must succeed.
TEST(Unpack, MoreOutputThanTheAreaFailsCleanly) {
    const Bytes src(5000, 'q');
    const Bytes packed = tamp::pack(src);
    Bytes out(4999, 0x77);
    std::size_t len = 1;
    EXPECT_EQ(tamp::UnYaData(packed.data(), packed.size(), out.data(), out.size(), &len), 0u);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_FALSE(tamp::unpack(packed, 4999).has_value());
    EXPECT_EQ(tamp::unpack(packed, 5000), src);
}

// Only the first five key bytes feed the cipher, so a key that differs only after them packs the
// same. The lambda restores the default before it unpacks, which leaves the global setting as the
// other tests expect.
TEST(PackingKey, IsASettingBothSidesMustShare) {
    const Bytes src = textLike(300, 8);
    EXPECT_EQ(tamp::packingKey(), "tokali");
    const Bytes withDefault = tamp::pack(src);

    tamp::setPackingKey("tokalX");  // differs only after the fifth byte
    EXPECT_EQ(tamp::pack(src), withDefault);

    tamp::setPackingKey("other1");
    const Bytes withOther = tamp::pack(src);
    EXPECT_NE(withOther, withDefault);
    EXPECT_EQ(tamp::unpack(withOther, src.size()), src);
    const auto wrong = [&] {
        tamp::setPackingKey("tokali");
        return tamp::unpack(withOther, src.size());
    }();
    EXPECT_NE(wrong, std::optional<Bytes>(src));
    EXPECT_EQ(tamp::packingKey(), "tokali");
}

}  // namespace
