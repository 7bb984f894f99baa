#pragma once
// Variable-width LZW of the packed form: codes 0-255 are bytes, 256 clears
// the dictionary, 257 ends the stream, widths 9 to 12 bits, the dictionary
// starts over when its next code reaches 4093, codes packed MSB first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tamp::lzw {

inline constexpr unsigned kClearCode = 256;
inline constexpr unsigned kEndCode = 257;
inline constexpr unsigned kFirstFree = 258;
inline constexpr unsigned kResetAt = 4093;

// Appends the compressed stream to `out`. Returns the encoder's next free
// code when it wrote the end code (lets tests aim at width boundaries).
unsigned compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

// Decompresses into `out` (capacity `outCapacity`). Returns the number of
// bytes written, or nothing for damaged data or output beyond the capacity.
std::optional<std::size_t> decompress(std::span<const std::uint8_t> in, std::uint8_t* out,
                                      std::size_t outCapacity);

}  // namespace tamp::lzw
