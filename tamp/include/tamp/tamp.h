#pragma once
// Packing of byte blocks for the web service: LZW compression followed by a
// block encipherment under the packing key. The packed form is what the
// service receives, so it is reproduced bit for bit; unpacking reverses it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamp {

// The packing key is a setting of the library; only its first 5 bytes take
// part in the encipherment. Client and service must agree on it.
inline constexpr std::string_view kDefaultPackingKey = "tokali";
void setPackingKey(std::string_view key);
std::string packingKey();

// Packs `srcLen` bytes into `out`. In: *ioLength is the capacity of `out`.
// Out: *ioLength is the packed length (the length that is sent), and
// *compressedLength (when given) the length of the compressed stream, which
// is also the result. The whole area is written (fill pattern first). Fails
// with 0 and *ioLength = 0 when the area cannot hold the enciphered blocks.
std::size_t YaData(const std::uint8_t* src, std::size_t srcLen, std::uint8_t* out,
                   std::size_t* ioLength, std::size_t* compressedLength);

// Unpacks `packedLen` bytes into `out`, which holds `outCapacity` bytes.
// Result and *unpackedLength: the number of bytes written; 0 on failure
// (damaged data, or more output than `outCapacity`), with out[0] = 0 when
// the area has room for it.
std::size_t UnYaData(const std::uint8_t* packed, std::size_t packedLen, std::uint8_t* out,
                     std::size_t outCapacity, std::size_t* unpackedLength);

// Owning forms. pack() gives the area ten times the source length, as the
// service facade does, and returns the packed bytes (empty when it fails).
std::vector<std::uint8_t> pack(std::span<const std::uint8_t> src);
// unpack() refuses results longer than maxSize.
std::optional<std::vector<std::uint8_t>> unpack(std::span<const std::uint8_t> packed,
                                                std::size_t maxSize);

}  // namespace tamp
