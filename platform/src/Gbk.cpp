#include <platform/Gbk.h>

#include <iconv.h>

#include <cerrno>

namespace platform::gbk {
namespace {

// Converts with an open iconv handle, appending to out; on a byte sequence
// that cannot be converted, writes the replacement and skips the smallest
// unit of the input (one byte, or the two bytes of a GBK pair whose second
// half is unknown). The handle is left in its initial state.
void convertWith(iconv_t cd, std::string_view in, std::string_view replacement, bool inputIsGbk,
                 std::string& out) {
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, dst - buf);
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a cut-short sequence at the end): replace and skip.
        out.append(replacement);
        size_t skip = 1;
        if (inputIsGbk) {
            const auto lead = static_cast<unsigned char>(*src);
            if (lead >= 0x81 && lead <= 0xFE && srcLeft >= 2) skip = 2;
        } else {
            // Skip one whole UTF-8 character when its lead byte says how long it is.
            const auto lead = static_cast<unsigned char>(*src);
            size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            size_t ok = 1;
            while (ok < len && ok < srcLeft && (static_cast<unsigned char>(src[ok]) & 0xC0) == 0x80)
                ++ok;
            skip = ok;
        }
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, dst - buf);
}

std::string convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement, bool inputIsGbk) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.reserve(in.size() * 2);
    convertWith(cd, in, replacement, inputIsGbk, out);
    iconv_close(cd);
    return out;
}

}  // namespace

std::string fromUtf8(std::string_view utf8) {
    return convert("GBK", "UTF-8", utf8, "?", false);
}

std::string toUtf8(std::string_view gbk) {
    return convert("UTF-8", "GBK", gbk, "\xEF\xBF\xBD", true);
}

Decoder::Decoder() : handle_(iconv_open("UTF-8", "GBK")) {}

Decoder::~Decoder() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(static_cast<iconv_t>(handle_));
}

void Decoder::toUtf8(std::string_view gbk, std::string& out) {
    out.clear();
    // Plain ASCII is the same in both: no conversion needed.
    std::size_t ascii = 0;
    while (ascii < gbk.size() && static_cast<unsigned char>(gbk[ascii]) < 0x80) ++ascii;
    if (ascii == gbk.size() || handle_ == reinterpret_cast<iconv_t>(-1)) {
        out.assign(gbk);
        return;
    }
    out.assign(gbk.substr(0, ascii));
    convertWith(static_cast<iconv_t>(handle_), gbk.substr(ascii), "\xEF\xBF\xBD", true, out);
}

std::size_t fitLength(std::string_view gbk, std::size_t maxBytes) {
    std::size_t pos = 0;
    while (pos < gbk.size()) {
        const auto c = static_cast<unsigned char>(gbk[pos]);
        const std::size_t len = (c >= 0x81 && c <= 0xFE && pos + 1 < gbk.size()) ? 2 : 1;
        if (pos + len > maxBytes) break;
        pos += len;
    }
    return pos;
}

}  // namespace platform::gbk
