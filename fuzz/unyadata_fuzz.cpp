// Packed parameter blocks as a service receives them. The input is used
// twice: as packed bytes, and as the decompressor's code stream itself.
//
// Unpacking deciphers before it decompresses, so packed bytes from the fuzzer
// reach the decompressor as noise. Enciphering the input first and unpacking
// that would hand the decompressor the fuzzer's bytes, but at the price of
// three more passes of the cipher per input, which is a fixed permutation
// with nothing to find and took most of the fuzzer's time; the code stream
// goes to the decompressor directly instead.
#include <tamp/tamp.h>

#include "Lzw.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> out(64 * 1024);
    std::size_t length = 0;
    tamp::UnYaData(data, size, out.data(), out.size(), &length);

    // An exact-size copy, so reading past the stream is caught.
    const std::vector<std::uint8_t> stream(data, data + size);
    tamp::lzw::decompress(std::span(stream), out.data(), out.size());
    // A small area must fail cleanly rather than overflow.
    std::uint8_t small[16];
    tamp::lzw::decompress(std::span(stream), small, sizeof small);
    return 0;
}
