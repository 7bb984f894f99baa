/*
 * Produces a random version-4 UUID as 32 uppercase hex digits without dashes, reading its 16 bytes
 * from getrandom.
 */
#include <platform/Uuid.h>

#include <sys/random.h>

#include <cstdint>

namespace platform {

std::string newUuidHex() {
    uint8_t bytes[16];
    std::size_t got = 0;
    // Short reads are continued, and an error or zero return gives an empty string.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    // Version 4, variant 1, as a random UUID is marked.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(32);
    for (uint8_t b : bytes) {
        // The high nibble comes first, so byte 0x4A becomes "4A".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

}  // namespace platform
