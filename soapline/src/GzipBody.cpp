/*
 * Decodes gzip data with zlib in raw inflate mode, reading each member's header here and checking
 * each member's CRC-32. Members are decoded one after another into the same output; decoding stops
 * at the first bad header, damaged stream or CRC mismatch, and what was decoded up to there is
 * returned. DecodeBody passes non-gzip text through and cuts either result at its first zero byte.
 */
#include <soapline/GzipBody.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace soapline {
namespace {

constexpr std::uint8_t kFlagHeaderCrc = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;
constexpr std::uint8_t kFlagReserved = 0xE0;
constexpr std::size_t kPiece = 4096;

// Gzip data starts with the two magic bytes 1F 8B.
bool isGzipStart(std::string_view s, std::size_t at) {
    return s.size() >= at + 2 && static_cast<std::uint8_t>(s[at]) == 0x1F &&
           static_cast<std::uint8_t>(s[at + 1]) == 0x8B;
}

// Position of the deflate data of the member at `at`, or npos for a header
// that is damaged or cut short.
std::size_t skipHeader(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    // A header is at least 10 bytes; only method 8 (deflate) is accepted and the reserved flag
    // bits must be clear.
    if (s.size() < at + 10 || !isGzipStart(s, at)) return std::string_view::npos;
    const std::uint8_t method = byte(at + 2);
    const std::uint8_t flags = byte(at + 3);
    if (method != 8 || (flags & kFlagReserved)) return std::string_view::npos;
    std::size_t p = at + 10;  // time, extra flags and system skipped
    if (flags & kFlagExtra) {
        if (s.size() < p + 2) return std::string_view::npos;
        // The extra field's length is two little-endian bytes; the field itself is skipped.
        const std::size_t len = byte(p) | (std::size_t{byte(p + 1)} << 8);
        p += 2;
        if (s.size() - p < len) return std::string_view::npos;
        p += len;
    }
    // Name and comment are zero-terminated and come in that order.
    for (std::uint8_t flag : {kFlagName, kFlagComment}) {
        if (!(flags & flag)) continue;
        const std::size_t end = s.find('\0', p);
        if (end == std::string_view::npos) return std::string_view::npos;
        p = end + 1;
    }
    if (flags & kFlagHeaderCrc) {
        if (s.size() < p + 2) return std::string_view::npos;
        p += 2;
    }
    return p;
}

std::uint32_t readLe32(std::string_view s, std::size_t p) {
    std::uint32_t v = 0;
    // Little-endian: bytes 01 02 03 04 give 0x04030201.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[p + i]);
    return v;
}

}  // namespace

std::string GzipDecode(std::string_view gz) {
    std::string out;
    z_stream z{};
    // Negative window bits select raw deflate, since header and trailer are handled here.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return out;

    std::size_t at = 0;
    while (true) {
        std::size_t p = skipHeader(gz, at);
        if (p == std::string_view::npos) break;
        const std::size_t memberStart = out.size();
        unsigned char piece[kPiece];
        int rc = Z_OK;
        // Input is handed over a piece at a time; output comes in pieces too.
        while (true) {
            if (z.avail_in == 0 && p < gz.size()) {
                const std::size_t n = std::min(kPiece, gz.size() - p);
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data() + p));
                z.avail_in = static_cast<uInt>(n);
                p += n;
            }
            z.next_out = piece;
            z.avail_out = sizeof piece;
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(reinterpret_cast<char*>(piece), sizeof piece - z.avail_out);
            // Z_BUF_ERROR: the data stops before the end of the member.
            if (rc != Z_OK) break;
        }
        // Any end other than Z_STREAM_END stops decoding with the output so far.
        if (rc != Z_STREAM_END) break;
        // Unused input goes back; the trailer follows the deflate data.
        const std::size_t trailer = p - z.avail_in;
        z.avail_in = 0;
        if (gz.size() < trailer + 8) break;
        const auto crc = crc32_z(0L, reinterpret_cast<const Bytef*>(out.data() + memberStart),
                                 out.size() - memberStart);
        if (readLe32(gz, trailer) != crc) break;
        at = trailer + 8;
        // Another member follows only if the next bytes are the magic; trailing bytes of any other
        // kind are ignored.
        if (!isGzipStart(gz, at)) break;
        inflateReset(&z);
    }
    inflateEnd(&z);
    return out;
}

std::string DecodeBody(std::string_view body) {
    std::string text = isGzipStart(body, 0) ? GzipDecode(body) : std::string(body);
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

}  // namespace soapline
