// Packed parameter blocks as a service receives them. The input is used
// twice: as packed bytes, and enciphered first so that the decompressor sees
// the fuzzer's bytes as its code stream.
#include <tamp/tamp.h>

#include "BlockCipher.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> out(64 * 1024);
    static const tamp::BlockCipher cipher(tamp::kDefaultPackingKey.substr(0, 5));
    std::size_t length = 0;
    tamp::UnYaData(data, size, out.data(), out.size(), &length);

    std::vector<std::uint8_t> stream((size + 7) / 8 * 8, 0);
    std::copy(data, data + size, stream.begin());
    std::vector<std::uint8_t> packed(stream.size());
    cipher.encipherBlocks(stream.data(), packed.data(), stream.size() / 8);
    tamp::UnYaData(packed.data(), size, out.data(), out.size(), &length);
    // A small area must fail cleanly rather than overflow.
    std::uint8_t small[16];
    tamp::UnYaData(packed.data(), size, small, sizeof small, &length);
    return 0;
}
