#pragma once
// Base64 (RFC 4648 alphabet) with "=" fill and optional CR LF line breaks,
// as the web service's SOAP bodies carry bytes: the one implementation the
// client's SOAP library and the server share.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::base64 {

// Line breaks go after a group of four characters once the line holds more
// than lineLength - 4; a lineLength of at least the output length gives none.
std::string encode(std::span<const std::uint8_t> bytes, std::size_t lineLength);
std::string encode(std::string_view bytes, std::size_t lineLength);
// Never fails: CR and LF are skipped, characters outside the alphabet count
// as zero bits, each full group of four characters gives up to three bytes
// ("=" in the third or fourth place ends the group early) and a short group
// at the end gives none.
std::vector<std::uint8_t> decode(std::string_view text);
// The most characters encode() writes for so many bytes, at any line length.
std::size_t encodedSize(std::size_t bytes);

}  // namespace platform::base64
