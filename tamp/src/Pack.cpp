#include <tamp/tamp.h>

#include "BlockCipher.h"
#include "Lzw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace tamp {
namespace {

// Marks the unused part of the output area; the first intact copy after the
// compressed data tells where the packed data ends.
constexpr std::uint8_t kFill[10] = {'%', '&', '^', 'S', 'G', 'K', '*', '6', 'z', '7'};
constexpr std::size_t kKeyBytesUsed = 5;

struct KeySetting {
    std::mutex mutex;
    std::string key{kDefaultPackingKey};
    std::shared_ptr<const BlockCipher> cipher =
        std::make_shared<BlockCipher>(kDefaultPackingKey.substr(0, kKeyBytesUsed));
};

KeySetting& keySetting() {
    static KeySetting s;
    return s;
}

std::shared_ptr<const BlockCipher> currentCipher() {
    KeySetting& s = keySetting();
    std::lock_guard lock(s.mutex);
    return s.cipher;
}

std::optional<std::size_t> unpackInto(const std::uint8_t* packed, std::size_t packedLen,
                                      std::uint8_t* out, std::size_t outCapacity) {
    // The last block may be partial; the missing bytes read as zero.
    const std::size_t blocks = (packedLen + 7) / 8;
    std::vector<std::uint8_t> buffer(blocks * 8, 0);
    if (packedLen > 0) std::memcpy(buffer.data(), packed, packedLen);
    currentCipher()->decipherBlocks(buffer.data(), buffer.data(), blocks);
    return lzw::decompress(std::span(buffer.data(), packedLen), out, outCapacity);
}

}  // namespace

void setPackingKey(std::string_view key) {
    auto cipher = std::make_shared<BlockCipher>(key.substr(0, std::min(key.size(), kKeyBytesUsed)));
    KeySetting& s = keySetting();
    std::lock_guard lock(s.mutex);
    s.key = std::string(key);
    s.cipher = std::move(cipher);
}

std::string packingKey() {
    KeySetting& s = keySetting();
    std::lock_guard lock(s.mutex);
    return s.key;
}

std::size_t YaData(const std::uint8_t* src, std::size_t srcLen, std::uint8_t* out,
                   std::size_t* ioLength, std::size_t* compressedLength) {
    const std::size_t capacity = *ioLength;
    *ioLength = 0;
    if (compressedLength) *compressedLength = 0;

    // Copies of the fill pattern end to end, laid by doubling what is there.
    if (capacity > 0) {
        std::size_t laid = std::min(capacity, sizeof kFill);
        std::memcpy(out, kFill, laid);
        while (laid < capacity) {
            const std::size_t n = std::min(laid, capacity - laid);
            std::memcpy(out + laid, out, n);
            laid += n;
        }
    }

    std::vector<std::uint8_t> compressed;
    lzw::compress(std::span(src, srcLen), compressed);
    const std::size_t length = compressed.size();
    const std::size_t blocks = (length + 7) / 8;
    if (blocks * 8 > capacity) return 0;
    compressed.resize(blocks * 8, 0);
    currentCipher()->encipherBlocks(compressed.data(), out, blocks);

    // The packed length is one past the start of the first intact fill copy
    // at or after the compressed length, or the whole area when none is left.
    std::size_t packed = capacity;
    for (std::size_t p = length; p + 10 < capacity; ++p) {
        if (std::memcmp(out + p, kFill, sizeof kFill) == 0) {
            packed = p + 1;
            break;
        }
    }
    *ioLength = packed;
    if (compressedLength) *compressedLength = length;
    return length;
}

std::size_t UnYaData(const std::uint8_t* packed, std::size_t packedLen, std::uint8_t* out,
                     std::size_t outCapacity, std::size_t* unpackedLength) {
    if (unpackedLength) *unpackedLength = 0;
    const auto result = unpackInto(packed, packedLen, out, outCapacity);
    if (!result) {
        if (outCapacity > 0) out[0] = 0;
        return 0;
    }
    if (unpackedLength) *unpackedLength = *result;
    return *result;
}

std::vector<std::uint8_t> pack(std::span<const std::uint8_t> src) {
    std::vector<std::uint8_t> out(src.size() * 10);
    std::size_t length = out.size();
    YaData(src.data(), src.size(), out.data(), &length, nullptr);
    out.resize(length);
    return out;
}

std::optional<std::vector<std::uint8_t>> unpack(std::span<const std::uint8_t> packed,
                                                std::size_t maxSize) {
    std::vector<std::uint8_t> out(maxSize);
    const auto length = unpackInto(packed.data(), packed.size(), out.data(), out.size());
    if (!length) return std::nullopt;
    out.resize(*length);
    return out;
}

}  // namespace tamp
