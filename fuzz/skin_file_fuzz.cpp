// Feeds bytes to the skin file reader. A file it accepts must come back out
// of the writer as a file that reads again and writes the same bytes.
#include <veneer/SkinFile.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    veneer::CSkinFile skin;
    std::string error;
    if (!skin.read(data, size, &error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    const std::vector<uint8_t> once = skin.write();
    veneer::CSkinFile again;
    if (!again.read(once.data(), once.size(), &error)) __builtin_trap();
    if (again.write() != once) __builtin_trap();
    return 0;
}
