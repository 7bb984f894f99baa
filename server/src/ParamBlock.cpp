/*
 * Checks and decodes a client parameter block: the declared length and the Base64 size are bounded
 * before decoding, the decoded bytes must match the declared length, and the unpacked block must
 * be exactly 491 bytes before its three zero-terminated fields are cut out.
 */
#include "ParamBlock.h"

#include <platform/Base64.h>
#include <tamp/tamp.h>

#include <charconv>

namespace zeviserver {

namespace {

// The zero-terminated text of a field, or nothing when the field holds no zero.
std::optional<std::string> field(const std::vector<std::uint8_t>& block, std::size_t offset,
                                 std::size_t size) {
    // Only the field's own bytes are searched, so a text never runs into the next field; the
    // account at offset 1, for example, is searched up to offset 20.
    for (std::size_t k = 0; k < size; ++k)
        if (block[offset + k] == 0)
            return std::string(reinterpret_cast<const char*>(block.data() + offset), k);
    return std::nullopt;
}

}  // namespace

std::optional<ParamBlock> readParamBlock(std::string_view base64, std::string_view lengthText) {
    std::size_t declared = 0;
    // from_chars has to consume the whole length text, so "12x" or " 12" is refused.
    auto [end, ec] =
        std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), declared);
    // Packed blocks of 491 bytes never grow past a few times that size.
    if (ec != std::errc() || end != lengthText.data() + lengthText.size() || declared == 0 ||
        declared > 10 * ParamBlock::kSize || base64.size() > 4 * declared + 16)
        return std::nullopt;
    std::vector<std::uint8_t> packed = platform::base64::decode(base64);
    if (packed.size() != declared) return std::nullopt;
    auto block = tamp::unpack(packed, ParamBlock::kSize);
    if (!block || block->size() != ParamBlock::kSize) return std::nullopt;
    auto account = field(*block, ParamBlock::kAccountOffset, ParamBlock::kNameField);
    auto password = field(*block, ParamBlock::kPasswordOffset, ParamBlock::kNameField);
    auto text = field(*block, ParamBlock::kTextOffset, ParamBlock::kTextField);
    if (!account || !password || !text) return std::nullopt;
    return ParamBlock{static_cast<char>((*block)[0]), *account, *password, *text};
}

}  // namespace zeviserver
