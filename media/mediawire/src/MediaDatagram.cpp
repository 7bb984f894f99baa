/*
 * Reads and writes the relay's 30-byte header: five magic bytes, a type byte at offset 5, two
 * zero-padded 10-byte identifier fields at 6 and 16, and a little-endian 32-bit total length at
 * 26, followed by the payload. parseDatagram returns a view pointing into the caller's buffer,
 * valid only while that buffer lives. buildDatagram returns 0 for anything it refuses, which
 * callers read as "send nothing".
 */
#include "mediawire/MediaDatagram.h"

#include <cstring>

namespace mediawire {

namespace {

constexpr size_t kTypeOffset = 5;
constexpr size_t kSenderOffset = 6;
constexpr size_t kSecondOffset = 16;
constexpr size_t kLengthOffset = 26;

// A field is read up to its first zero byte, or as all 10 bytes when it has none, so a view never
// runs past its field.
std::string_view readField(const unsigned char* field) {
    const void* zero = std::memchr(field, 0, kIdFieldSize);
    const size_t len =
        zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - field) : kIdFieldSize;
    return {reinterpret_cast<const char*>(field), len};
}

void writeField(unsigned char* field, std::string_view id) {
    std::memset(field, 0, kIdFieldSize);
    if (!id.empty()) std::memcpy(field, id.data(), id.size());
}

}  // namespace

std::optional<DatagramView> parseDatagram(const unsigned char* data, size_t size) {
    if (data == nullptr || size < kHeaderSize) return std::nullopt;
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return std::nullopt;
    // Assembled lowest byte first, so the result does not depend on host byte order; bytes
    // 90,0,0,0 give 90.
    const uint32_t total = static_cast<uint32_t>(data[kLengthOffset]) |
                           static_cast<uint32_t>(data[kLengthOffset + 1]) << 8 |
                           static_cast<uint32_t>(data[kLengthOffset + 2]) << 16 |
                           static_cast<uint32_t>(data[kLengthOffset + 3]) << 24;
    // The stated total must equal the bytes received exactly, so a datagram cut short or padded is
    // refused.
    if (total != size) return std::nullopt;
    DatagramView v;
    v.type = data[kTypeOffset];
    v.sender = readField(data + kSenderOffset);
    v.second = readField(data + kSecondOffset);
    v.payload = data + kHeaderSize;
    v.payloadSize = size - kHeaderSize;
    return v;
}

bool isValidIdentifier(std::string_view id) {
    return id.size() <= kMaxIdLength && id.find('\0') == std::string_view::npos;
}

size_t buildDatagram(unsigned char* out, size_t capacity, uint8_t type, std::string_view sender,
                     std::string_view second, const unsigned char* payload, size_t payloadSize) {
    if (!isValidIdentifier(sender) || !isValidIdentifier(second)) return 0;
    if (out == nullptr || capacity < kHeaderSize || payloadSize > capacity - kHeaderSize) return 0;
    if (payloadSize != 0 && payload == nullptr) return 0;
    const size_t total = kHeaderSize + payloadSize;
    std::memcpy(out, kMagic, sizeof kMagic);
    out[kTypeOffset] = type;
    writeField(out + kSenderOffset, sender);
    writeField(out + kSecondOffset, second);
    for (int i = 0; i < 4; ++i)
        out[kLengthOffset + i] = static_cast<unsigned char>(total >> (8 * i));
    if (payloadSize != 0) std::memmove(out + kHeaderSize, payload, payloadSize);
    return total;
}

// Reads an optional sign and the leading digits, ignoring what follows: "12x" gives 12, while
// "abc" or "-" give 0.
int32_t readMarker(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        value = value * 10 + (text[i] - '0');
        // Stopping once past 2^31 keeps the int64 from overflowing on long digit runs; 2^31 itself
        // passes so "-2147483648" reaches INT32_MIN.
        if (value > int64_t{1} << 31) return 0;
    }
    if (!digits) return 0;
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    return static_cast<int32_t>(value);
}

}  // namespace mediawire
