/*
 * Checks the GBK conversions: UTF-8 round trips, replacement of broken or unconvertible input,
 * byte limits that keep two-byte characters whole, and a reused Decoder matching one-shot toUtf8.
 */
#include <gtest/gtest.h>
#include <platform/Gbk.h>

namespace gbk = platform::gbk;

TEST(Gbk, RoundTripsChineseAndAscii) {
    const std::string utf8 = "提示 ok";
    const std::string g = gbk::fromUtf8(utf8);
    EXPECT_EQ(g, std::string("\xCC\xE1\xCA\xBE ok"));
    EXPECT_EQ(gbk::toUtf8(g), utf8);
}

TEST(Gbk, UnconvertibleAndBrokenInputIsReplacedNotDropped) {
    EXPECT_EQ(gbk::fromUtf8("a\xF0\x9F\x98\x80"
                            "b"),
              "a?b");  // emoji has no GBK form
    EXPECT_EQ(gbk::fromUtf8("a\xFF"
                            "b"),
              "a?b");
    EXPECT_EQ(gbk::toUtf8("a\x81"), "a\xEF\xBF\xBD");  // lead byte cut short at the end
}

TEST(Gbk, FitLengthNeverSplitsATwoByteCharacter) {
    const std::string g = "a\xCC\xE1\xCA\xBE";  // a + two characters = 5 bytes
    struct Case {
        std::size_t max, expect;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {9, 5}};
    for (const auto& c : cases) EXPECT_EQ(gbk::fitLength(g, c.max), c.expect) << c.max;
    EXPECT_EQ(gbk::cut(g, 4), "a\xCC\xE1");
}

TEST(Gbk, DecoderMatchesToUtf8AcrossReusedCalls) {
    gbk::Decoder decoder;
    // Starting from non-empty text checks that the decoder replaces out rather than appending to
    // it.
    std::string out = "left over";
    for (const std::string& g :
         {std::string("\xCC\xE1\xCA\xBE ok"), std::string("plain ascii"), std::string("a\x81"),
          std::string("a\xFF\xCC\xE1z"), std::string()}) {
        decoder.toUtf8(g, out);
        EXPECT_EQ(out, gbk::toUtf8(g)) << g;
    }
}
