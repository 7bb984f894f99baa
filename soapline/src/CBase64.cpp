#include <soapline/CBase64.h>

#include <cstring>

namespace soapline {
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

std::string CBase64::Encode(std::span<const std::uint8_t> bytes, std::size_t lineLength) {
    std::string out;
    out.reserve(EncodedCapacity(bytes.size(), lineLength));
    std::size_t line = 0;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
        line += 4;
        // A break goes only between groups, never at the very end.
        if (line + 4 > lineLength && i + 3 < bytes.size()) {
            out += "\r\n";
            line = 0;
        }
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string CBase64::Encode(std::string_view bytes, std::size_t lineLength) {
    return Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  lineLength);
}

std::vector<std::uint8_t> CBase64::Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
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
        if (group[2] == '=') continue;
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (group[3] == '=') continue;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

std::size_t CBase64::EncodedCapacity(std::size_t bytes, std::size_t lineLength) {
    // At most one break per group of four; enough for every line length.
    (void)lineLength;
    const std::size_t chars = (bytes + 2) / 3 * 4;
    return chars + 2 * (chars / 4) + 1;
}

int CBase64::EncodeBase64(const std::uint8_t* in, char* out, std::size_t outCapacity, int count,
                          int lineLength) {
    const std::string text = Encode(std::span(in, count > 0 ? static_cast<std::size_t>(count) : 0u),
                                    lineLength > 0 ? static_cast<std::size_t>(lineLength) : 0u);
    if (outCapacity == 0) return -1;
    if (text.size() + 1 > outCapacity) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return static_cast<int>(text.size());
}

int CBase64::DecodeBase64(const char* in, std::uint8_t* out, std::size_t outCapacity, int count) {
    if (outCapacity == 0) return -1;
    if (count <= 0) {
        out[0] = 0;
        return 0;
    }
    const std::vector<std::uint8_t> bytes =
        Decode(std::string_view(in, static_cast<std::size_t>(count)));
    if (bytes.size() + 1 > outCapacity) {
        out[0] = 0;
        return -1;
    }
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = 0;
    return static_cast<int>(bytes.size());
}

}  // namespace soapline
