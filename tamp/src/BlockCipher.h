#pragma once
// The 64-bit Feistel block cipher of the packed form. Bit k of a block or key
// (k from 1) is bit (k - 1) mod 8, from the least significant end, of byte
// (k - 1) / 8; each substitution output enters its four positions least
// significant bit first; the halves are not exchanged after the last round.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tamp {

class BlockCipher {
public:
    // Up to 8 key bytes count; missing ones are zero.
    explicit BlockCipher(std::string_view key);

    void encipher(const std::uint8_t in[8], std::uint8_t out[8]) const;
    void decipher(const std::uint8_t in[8], std::uint8_t out[8]) const;

    // Electronic codebook over whole blocks; `blocks` 8-byte blocks each.
    void encipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;
    void decipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;

private:
    // Per round, the 6-bit slice of the round key for each substitution box.
    std::uint8_t roundKeys_[16][8];
};

}  // namespace tamp
