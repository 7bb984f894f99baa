/*
 * Form-encodes bytes for URLs and converts UTF-16 text to UTF-8. URLEncode works byte by byte, so
 * text run through UTF8_Encode first is escaped as its UTF-8 bytes, e.g. a two-byte character
 * becomes two %XX groups.
 */
#include <soapline/CURLEncode.h>

namespace soapline {
namespace {

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSpace(unsigned char c) {
    // Space and the control characters tab through carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

// Letters and digits stay, whitespace becomes '+', every other byte becomes %XX in upper-case hex:
// "a b/" gives "a+b%2F". The reserve covers the worst case of three characters per byte; the
// result is always true.
bool CURLEncode::URLEncode(const std::string& in, std::string& out) const {
    out.clear();
    out.reserve(in.size() * 3);
    for (unsigned char c : in) {
        if (isAsciiAlnum(c)) {
            out += static_cast<char>(c);
        } else if (isSpace(c)) {
            out += '+';
        } else {
            out += '%';
            out += toHex(c >> 4);
            out += toHex(c & 15);
        }
    }
    return true;
}

char CURLEncode::toHex(int value) const {
    return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

std::string CURLEncode::UTF8_Encode(const std::u16string& in) const {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
            // A high and low surrogate combine: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, written below as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace soapline
