/*
 * Checks the exact header bytes buildDatagram writes, the malformed inputs parseDatagram refuses,
 * the identifier limits, and readMarker's parsing rules.
 */
#include <gtest/gtest.h>
#include <mediawire/MediaDatagram.h>

#include <string>
#include <vector>

using namespace mediawire;

namespace {

// The buffer is exactly header plus payload, and the test fails unless buildDatagram fills all of
// it.
std::vector<unsigned char> make(uint8_t type, std::string_view a, std::string_view b,
                                size_t payload) {
    std::vector<unsigned char> out(kHeaderSize + payload);
    std::vector<unsigned char> p(payload, 0x11);
    EXPECT_EQ(buildDatagram(out.data(), out.size(), type, a, b, p.data(), p.size()), out.size());
    return out;
}

TEST(MediaDatagram, BuildsTheHeaderLayout) {
    const auto d = make(kAudioData, "10001", "10002", 60);
    // Byte 5 holds 12, the audio type; the last four bytes are the total 30 + 60 = 90, lowest
    // first.
    const std::vector<unsigned char> head = {0x5E, 0x28, 0x2A, 0x25, 0x24, 12, '1', '0', '0', '0',
                                             '1',  0,    0,    0,    0,    0,  '1', '0', '0', '0',
                                             '2',  0,    0,    0,    0,    0,  90,  0,   0,   0};
    EXPECT_EQ(std::vector<unsigned char>(d.begin(), d.begin() + 30), head);
    const auto v = parseDatagram(d.data(), d.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, kAudioData);
    EXPECT_EQ(v->sender, "10001");
    EXPECT_EQ(v->second, "10002");
    EXPECT_EQ(v->payloadSize, 60u);
}

TEST(MediaDatagram, RejectsWhatItCannotRead) {
    auto good = make(kVideoData, "1", "2", 5);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    auto badMagic = good;
    badMagic[4] = '#';
    auto shortByOne = good;
    // Byte 26 is the low length byte; one either way makes the stated total disagree with the real
    // 35 bytes (30 + 5).
    shortByOne[26] = static_cast<unsigned char>(shortByOne[26] - 1);
    auto longByOne = good;
    longByOne[26] = static_cast<unsigned char>(longByOne[26] + 1);
    auto huge = good;
    // A top length byte of 0xFF states a total in the billions, far past the 35 bytes present.
    huge[29] = 0xFF;
    const std::vector<Case> cases = {
        {"empty", {}},
        {"29 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 29)},
        {"bad magic", badMagic},
        {"length field one short", shortByOne},
        {"length field one long", longByOne},
        {"length field beyond the datagram", huge},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseDatagram(c.bytes.data(), c.bytes.size())) << c.name;
    }
    EXPECT_TRUE(parseDatagram(good.data(), good.size()));
}

TEST(MediaDatagram, IdentifierFieldsAreBoundedAndLongIdentifiersRefused) {
    unsigned char buf[64];
    // Nine characters leave one zero byte in the field; ten are refused, as is an 11-byte payload
    // needing 41 bytes of a 40-byte buffer.
    EXPECT_EQ(buildDatagram(buf, sizeof buf, kMediaRequest, "123456789", {}, nullptr, 0), 30u);
    EXPECT_EQ(buildDatagram(buf, sizeof buf, kMediaRequest, "1234567890", {}, nullptr, 0), 0u);
    EXPECT_EQ(buildDatagram(buf, sizeof buf, kAudioData, "1", "12345678901", nullptr, 0), 0u);
    EXPECT_EQ(buildDatagram(buf, 40, kAudioData, "1", "2", buf, 11), 0u);  // does not fit
    // A received field with no terminator reads as exactly its 10 bytes.
    auto d = make(kAudioData, "1", "2", 0);
    // Offsets 6 to 15 are the whole sender field, now with no zero byte.
    for (int i = 6; i < 16; ++i) d[i] = '7';
    const auto v = parseDatagram(d.data(), d.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->sender, "7777777777");
    // Such a sender reads back but would be refused by buildDatagram.
    EXPECT_FALSE(isValidIdentifier(v->sender));
}

TEST(MediaDatagram, ReadsMarkers) {
    // A value outside int32 or a text with no digits gives 0; the first non-digit ends the number.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"17", 17},        {"-1", -1},
        {"", 0},           {"abc", 0},
        {"12x", 12},       {"2147483647", 2147483647},
        {"2147483648", 0}, {"-2147483648", INT32_MIN},
        {"9999999999", 0}, {"-", 0}};
    for (const auto& [text, value] : cases) EXPECT_EQ(readMarker(text), value) << text;
}

}  // namespace
