// Response bodies as they come from the network, gzip or not.
#include <soapline/GzipBody.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    // Also as a gzip stream when the fuzzer did not find the magic bytes.
    std::string gz = "\x1F\x8B";
    gz.append(body);
    (void)soapline::DecodeBody(body);
    (void)soapline::DecodeBody(gz);
    return 0;
}
