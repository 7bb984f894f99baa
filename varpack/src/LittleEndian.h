/*
 * Converts 32- and 64-bit integers to and from four or eight little-endian bytes using shifts, so
 * the wire layout does not depend on the host's byte order.
 */
#pragma once
// Little-endian reads and writes of the wire's integers, whatever the host order.

#include <cstdint>
#include <cstring>

namespace varpack::le {

// Writes the lowest byte first, so 0x01020304 is stored as 04 03 02 01.
inline void put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline int32_t getInt32(const unsigned char* p) {
    return static_cast<int32_t>(get32(p));
}

// The 64-bit forms are two 32-bit halves, with the low half in the first four bytes.
inline void put64(unsigned char* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline uint64_t get64(const unsigned char* p) {
    return static_cast<uint64_t>(get32(p)) | static_cast<uint64_t>(get32(p + 4)) << 32;
}

}  // namespace varpack::le
