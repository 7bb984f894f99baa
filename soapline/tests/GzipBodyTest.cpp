/*
 * Tests DecodeBody and GzipDecode on members built by the test helper. The inputs are plain
 * bodies, concatenated members, optional header fields, and damaged input, where decoding stops
 * and keeps the text of the members before the damage.
 */
#include <soapline/GzipBody.h>

#include "GzipMember.h"

#include <gtest/gtest.h>

namespace {

using soapline::DecodeBody;
using soapline::GzipDecode;

std::string gzip(const std::string& data) {
    return soaptest::gzipMember(data);
}

// About 5000 lines, so half of the compressed member still decodes to a non-empty prefix.
std::string bigText() {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "line " + std::to_string(i) + " of the body\n";
    return s;
}

TEST(GzipBody, PlainBodiesAreTextUpToTheirFirstZero) {
    EXPECT_EQ(DecodeBody("hello"), "hello");
    // Text stops at the first zero byte. A lone 0x1F without the rest of a gzip header is taken as
    // plain text.
    EXPECT_EQ(DecodeBody(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(DecodeBody("\x1F"
                         "abc"),
              "\x1F"
              "abc");
    EXPECT_EQ(DecodeBody(""), "");
}

TEST(GzipBody, DecodesEveryMemberAndChecksEachCrc) {
    const std::string text = bigText();
    EXPECT_EQ(DecodeBody(gzip(text)), text);
    EXPECT_EQ(DecodeBody(gzip("one,") + gzip("two,") + gzip("three")), "one,two,three");
    EXPECT_EQ(DecodeBody(gzip(std::string("x\0y", 3))), "x");
}

TEST(GzipBody, OptionalHeaderFieldsAreSkipped) {
    std::string member = gzip("payload");
    const std::string deflated = member.substr(10);
    std::string header = member.substr(0, 10);
    // The extra field is its little-endian length 3 followed by three bytes. The name and comment
    // are zero-terminated, and "CC" fills the two header CRC bytes.
    header[3] = 0x04 | 0x08 | 0x10 | 0x02;  // extra, name, comment, header CRC
    header += std::string(
                  "\x03\x00"
                  "abc",
                  5) +
              "name" + '\0' + "comment" + '\0' + "CC";
    EXPECT_EQ(GzipDecode(header + deflated), "payload");
}

TEST(GzipBody, DamageEndsDecodingKeepingWhatCameBefore) {
    const std::string first = gzip("first,");
    const std::string second = gzip("second");
    std::string badCrc = second;
    // The trailer is CRC32 then the length, so size-8 is the first CRC byte. The damaged member's
    // text is still kept, but decoding stops before "third".
    badCrc[badCrc.size() - 8] ^= 0x5A;
    std::string badMethod = second;
    // Byte 2 is the compression method; only deflate, 8, is accepted.
    badMethod[2] = 7;
    std::string reserved = second;
    reserved[3] = 0x20;
    const std::string text = bigText();
    const std::string big = gzip(text);

    const struct {
        const char* what;
        std::string body;
        std::string expected;
    } cases[] = {
        {"CRC mismatch in the second member", first + badCrc + gzip("third"), "first,second"},
        {"method other than deflate", first + badMethod, "first,"},
        {"reserved flag", reserved, ""},
        {"cut header", first.substr(0, 6), ""},
        {"cut name field",
         std::string("\x1F\x8B\x08\x08"
                     "\0\0\0\0\0\0"
                     "nam",
                     13),
         ""},
        {"no trailer", first.substr(0, first.size() - 8), "first,"},
        {"garbage after a member", first + "junk", "first,"},
    };
    for (const auto& c : cases) EXPECT_EQ(GzipDecode(c.body), c.expected) << c.what;

    // Damaged deflate data stops decoding; it never passes as the whole text.
    std::string damaged = big;
    // Overwrites 60 bytes inside the deflate data.
    for (std::size_t i = 200; i < 260; ++i) damaged[i] = static_cast<char>(0xFF);
    EXPECT_NE(GzipDecode(damaged), text);
    // Half the member decodes to a true prefix of the text.
    const std::string cut = GzipDecode(big.substr(0, big.size() / 2));
    EXPECT_GT(cut.size(), 0u);
    EXPECT_EQ(text.compare(0, cut.size(), cut), 0);
}

}  // namespace
