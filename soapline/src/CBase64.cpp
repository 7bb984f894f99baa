/*
 * Wraps platform::base64 in two forms: string and vector results for C++ callers, and C-style
 * entry points that copy the result into a caller buffer with a terminating zero and return its
 * length or -1. The buffer forms go through Encode and Decode, so both forms produce the same
 * text.
 */
#include <soapline/CBase64.h>

#include <platform/Base64.h>

#include <cstring>

namespace soapline {

std::string CBase64::Encode(std::span<const std::uint8_t> bytes, std::size_t lineLength) {
    return platform::base64::encode(bytes, lineLength);
}

std::string CBase64::Encode(std::string_view bytes, std::size_t lineLength) {
    return platform::base64::encode(bytes, lineLength);
}

std::vector<std::uint8_t> CBase64::Decode(std::string_view text) {
    return platform::base64::decode(text);
}

std::size_t CBase64::EncodedCapacity(std::size_t bytes, std::size_t lineLength) {
    (void)lineLength;  // enough for every line length
    // The +1 leaves room for the zero that EncodeBase64 writes after the text.
    return platform::base64::encodedSize(bytes) + 1;
}

int CBase64::EncodeBase64(const std::uint8_t* in, char* out, std::size_t outCapacity, int count,
                          int lineLength) {
    // A count or line length of zero or less is treated as zero, so a negative count encodes
    // nothing.
    const std::string text = Encode(std::span(in, count > 0 ? static_cast<std::size_t>(count) : 0u),
                                    lineLength > 0 ? static_cast<std::size_t>(lineLength) : 0u);
    if (outCapacity == 0) return -1;
    // The text and its zero must both fit; when they don't, the buffer gets an empty string, so
    // callers never see a partial result.
    if (text.size() + 1 > outCapacity) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return static_cast<int>(text.size());
}

int CBase64::DecodeBase64(const char* in, std::uint8_t* out, std::size_t outCapacity, int count) {
    if (outCapacity == 0) return -1;
    if (count <= 0) {
        out[0] = 0;
        return 0;
    }
    const std::vector<std::uint8_t> bytes =
        Decode(std::string_view(in, static_cast<std::size_t>(count)));
    // Decoded bytes also get a zero byte behind them: 4 characters without padding decode to 3
    // bytes and need an outCapacity of 4.
    if (bytes.size() + 1 > outCapacity) {
        out[0] = 0;
        return -1;
    }
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = 0;
    return static_cast<int>(bytes.size());
}

}  // namespace soapline
