#pragma once
// The media datagram: a 30-byte header (magic "^(*%$", type, two 10-byte
// identifier fields, little-endian total length) followed by the payload.
// Parsing takes bytes, never a socket, and never reads past what it is given.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mediawire {

inline constexpr size_t kHeaderSize = 30;
inline constexpr size_t kIdFieldSize = 10;
// An identifier field holds at most 9 characters and its terminating zero.
inline constexpr size_t kMaxIdLength = kIdFieldSize - 1;
inline constexpr unsigned char kMagic[5] = {0x5E, 0x28, 0x2A, 0x25, 0x24};

enum DatagramType : uint8_t {
    kAudioData = 12,
    kVideoData = 24,
    kMediaRequest = 50,
    kMediaAnswer = 81,
    kCloseRequest = 90,
    kCloseAnswer = 91,
};

// A parsed datagram; the views point into the caller's buffer.
struct DatagramView {
    uint8_t type = 0;
    // Text up to the first zero of the field, at most 10 bytes; an identifier
    // of exactly 10 bytes had no terminator and is not a valid identifier.
    std::string_view sender;
    std::string_view second;
    const unsigned char* payload = nullptr;
    size_t payloadSize = 0;
};

// Accepts a datagram of at least 30 bytes that starts with the magic and whose
// total length field equals `size`; anything else gives nothing.
std::optional<DatagramView> parseDatagram(const unsigned char* data, size_t size);

// True for an identifier that fits its field: at most 9 bytes, no zero byte.
bool isValidIdentifier(std::string_view id);

// Writes a datagram into `out` (capacity `capacity`). Returns the total
// length, or 0 when an identifier does not fit its field or the datagram does
// not fit the buffer.
size_t buildDatagram(unsigned char* out, size_t capacity, uint8_t type, std::string_view sender,
                     std::string_view second, const unsigned char* payload, size_t payloadSize);

// Reads a session marker: optional sign and decimal digits, stopping at the
// first other character. Text that is not a number, or a number outside the
// 32-bit range, reads as 0.
int32_t readMarker(std::string_view text);

}  // namespace mediawire
