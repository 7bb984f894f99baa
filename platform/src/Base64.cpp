/*
 * Encodes three bytes at a time into four alphabet characters, padding a one- or two-byte tail
 * with '=' and putting CR LF between groups by line length; decodes by collecting four characters
 * other than line breaks and unpacking them, with '=' cutting the group to fewer bytes.
 */
#include <platform/Base64.h>

namespace platform::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet count as zero bits.
std::uint8_t sextet(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes, std::size_t lineLength) {
    std::string out;
    out.reserve(encodedSize(bytes.size()));
    std::size_t line = 0;
    std::size_t i = 0;
    // A full three-byte group becomes 24 bits, read out as four six-bit indices from the top.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
        // With lineLength 76, no break follows 18 groups (72 + 4 is not over 76) and one follows
        // the 19th, so lines hold 76 characters.
        line += 4;
        // A break goes only between groups, never at the very end.
        if (line + 4 > lineLength && i + 3 < bytes.size()) {
            out += "\r\n";
            line = 0;
        }
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The remaining bytes sit at the top of the 24 bits; one byte gives two characters and
        // "==", two give three and "=".
        const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string encode(std::string_view bytes, std::size_t lineLength) {
    return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  lineLength);
}

std::vector<std::uint8_t> decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    // Three bytes per four characters, an upper bound when line breaks are present.
    out.reserve(text.size() / 4 * 3);
    char group[4];
    int held = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n') continue;
        group[held++] = c;
        if (held < 4) continue;
        held = 0;
        const std::uint32_t v = (sextet(group[0]) << 18) | (sextet(group[1]) << 12) |
                                (sextet(group[2]) << 6) | sextet(group[3]);
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        // '=' in the third place keeps one byte, in the fourth place two.
        if (group[2] == '=') continue;
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (group[3] == '=') continue;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

std::size_t encodedSize(std::size_t bytes) {
    // At most one break (CR LF) per group of four.
    const std::size_t chars = (bytes + 2) / 3 * 4;
    // Ten bytes: (10 + 2) / 3 * 4 = 16 characters plus 8 for breaks, 24 in all.
    return chars + 2 * (chars / 4);
}

}  // namespace platform::base64
