#pragma once
// Base64 with "=" fill and optional CR LF line breaks: the SOAP library's
// names for platform/Base64.h, and bounded forms that write into a caller's area.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace soapline {

class CBase64 {
public:
    // Line breaks go after a group of four characters once the line holds
    // more than lineLength - 4; a lineLength of at least the output length
    // gives none.
    static std::string Encode(std::span<const std::uint8_t> bytes, std::size_t lineLength);
    static std::string Encode(std::string_view bytes, std::size_t lineLength);
    // CR and LF are skipped; each full group of four characters gives up to
    // three bytes.
    static std::vector<std::uint8_t> Decode(std::string_view text);

    // Bounded forms. The output is zero-terminated; the result counts the
    // characters or bytes written. When the area cannot hold the whole result
    // nothing is written (beyond a terminating zero) and the result is -1.
    static int EncodeBase64(const std::uint8_t* in, char* out, std::size_t outCapacity, int count,
                            int lineLength);
    static int DecodeBase64(const char* in, std::uint8_t* out, std::size_t outCapacity, int count);

    // Sizes a caller must provide, terminating zero included.
    static std::size_t EncodedCapacity(std::size_t bytes, std::size_t lineLength);
    static std::size_t DecodedCapacity(std::size_t chars) { return chars / 4 * 3 + 1; }
};

}  // namespace soapline
