/*
 * Checks CURLEncode's form-style escaping, its hex digit helper and its UTF-16 to UTF-8 encoding,
 * and the buffer limits of CBase64's bounded encode and decode.
 */
#include <soapline/CBase64.h>
#include <soapline/CURLEncode.h>

#include <platform/Gbk.h>

#include <gtest/gtest.h>

namespace {

using soapline::CBase64;

// Every non-alphanumeric byte, -_.~ included, becomes %XX in upper-case hex, and tab, CR and LF
// become '+' like a space. GBK bytes are escaped one by one. out starts as "stale" to show it is
// replaced, even for empty input.
TEST(URLEncode, KeepsAlnumTurnsSpaceToPlusAndEscapesTheRest) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a b", "a+b"},    {"a/b", "a%2Fb"},         {"Az09", "Az09"},
        {"\t\r\n", "+++"}, {"-_.~", "%2D%5F%2E%7E"}, {platform::gbk::fromUtf8("中"), "%D6%D0"},
        {"", ""},
    };
    soapline::CURLEncode enc;
    for (const auto& c : cases) {
        std::string out = "stale";
        EXPECT_TRUE(enc.URLEncode(c.in, out));
        EXPECT_EQ(out, c.out) << c.in;
    }
    EXPECT_EQ(enc.toHex(9), '9');
    EXPECT_EQ(enc.toHex(10), 'A');
    EXPECT_EQ(enc.toHex(15), 'F');
}

TEST(URLEncode, Utf8EncodeOfUtf16) {
    soapline::CURLEncode enc;
    EXPECT_EQ(enc.UTF8_Encode(u""), "");
    EXPECT_EQ(enc.UTF8_Encode(u"a\u00e9\u4e2d"), "a\xC3\xA9\xE4\xB8\xAD");
    // A surrogate pair becomes one four-byte sequence.
    EXPECT_EQ(enc.UTF8_Encode(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

// The encoding itself is tested with platform/Base64.h.
TEST(Base64, BoundedFormsCountAndRefuseSmallAreas) {
    const std::uint8_t bytes[] = {'f', 'o', 'o', 'b'};
    char text[16];
    // Four bytes encode to 8 characters plus the terminating zero. A capacity of 8 leaves no room
    // for the zero, so the call returns -1 and an empty string.
    EXPECT_EQ(CBase64::EncodeBase64(bytes, text, sizeof text, 4, 100), 8);
    EXPECT_STREQ(text, "Zm9vYg==");
    EXPECT_EQ(CBase64::EncodeBase64(bytes, text, 8, 4, 100), -1) << "no room for the zero";
    EXPECT_STREQ(text, "");

    std::uint8_t out[8];
    const char* broken = "Zm9v\r\nYg==";
    // CRLF inside the text is skipped and the output is zero-terminated at out[4]. A capacity of 4
    // fails, and a length of 0 or less decodes nothing.
    EXPECT_EQ(CBase64::DecodeBase64(broken, out, sizeof out, 10), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "foob");
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(CBase64::DecodeBase64(broken, out, 4, 10), -1);
    EXPECT_EQ(CBase64::DecodeBase64(broken, out, sizeof out, 0), 0);
    EXPECT_EQ(CBase64::DecodeBase64(broken, out, sizeof out, -3), 0);
    EXPECT_GE(CBase64::EncodedCapacity(4, 8), std::string("Zm9v\r\nYg==").size() + 1);
}

}  // namespace
