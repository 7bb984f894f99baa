// Feeds arbitrary coded video to the decoder the way received datagrams do:
// one payload per call, on a decoder that keeps its state between calls.
#include <camcodec/H264Decoder.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static camcodec::H264Decoder decoder;
    static std::vector<uint8_t> picture(camcodec::kFrameBytes);
    // An exact-size copy so that reads past the payload are caught.
    std::vector<uint8_t> payload(data, data + size);
    decoder.decode(payload.data(), payload.size(), picture.data());
    return 0;
}
