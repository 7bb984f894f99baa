#include <platform/Base64.h>

#include <gtest/gtest.h>

#include <random>

namespace base64 = platform::base64;

namespace {

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(Base64, EncodesWithFillAndBreaksLinesBetweenGroups) {
    const struct {
        std::string in;
        std::size_t line;
        std::string out;
    } cases[] = {
        {"", 76, ""},
        {"f", 76, "Zg=="},
        {"fo", 76, "Zm8="},
        {"foo", 76, "Zm9v"},
        {"foobar", 76, "Zm9vYmFy"},
        // A break follows a group that leaves more than lineLength - 4 on the line.
        {"foobarbaz", 8, "Zm9vYmFy\r\nYmF6"},
        {"foobarbazq", 12, "Zm9vYmFyYmF6\r\ncQ=="},
        {"foobarbaz", 4, "Zm9v\r\nYmFy\r\nYmF6"},
        // None after the final group, even when the line is full.
        {"foobar", 8, "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        const std::string out = base64::encode(c.in, c.line);
        EXPECT_EQ(out, c.out) << c.in << "/" << c.line;
        EXPECT_LE(out.size(), base64::encodedSize(c.in.size())) << c.in << "/" << c.line;
    }
}

TEST(Base64, LineLengthOfTheWholeOutputGivesNoBreaksAndBothDecode) {
    std::mt19937 rng(1);
    for (std::size_t n : {1u, 3u, 57u, 58u, 300u, 4096u}) {
        std::vector<std::uint8_t> bytes(n);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        const std::string whole = base64::encode(bytes, 5 * n);
        EXPECT_EQ(whole.find('\r'), std::string::npos) << n;
        EXPECT_EQ(whole.size(), (n + 2) / 3 * 4);
        EXPECT_EQ(base64::decode(whole), bytes);
        const std::string broken = base64::encode(bytes, 20);
        EXPECT_EQ(base64::decode(broken), bytes) << "with line breaks, " << n;
    }
}

// What a peer sends is decoded without failing: whatever cannot be read
// gives fewer or zero bytes, never an error or a read past the text.
TEST(Base64, DecodesWhatItCannotReadToFewerOrZeroBytes) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"Zg", ""},         // a short group at the end gives nothing
        {"Zm9vYg", "foo"},  // only the full groups
        {"Zg==Zm8=", std::string("f") + "fo"},
        {"Zm\r\n9v", "foo"},             // breaks inside a group are skipped
        {"!!!!", std::string(3, '\0')},  // outside the alphabet: zero bits
        {"====", std::string(1, '\0')},
    };
    for (const auto& c : cases) EXPECT_EQ(text(base64::decode(c.in)), c.out) << c.in;
}
