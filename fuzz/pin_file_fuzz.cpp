// Feeds the file of accepted server certificates, and typed fingerprints,
// to their readers: whatever is read back is in the one accepted form.
#include <wireline/Certificate.h>
#include <wireline/PinStore.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const auto& [where, fingerprint] : wireline::PinStore::parse(input)) {
        if (where.empty() || wireline::normalizeFingerprint(fingerprint) != fingerprint)
            __builtin_trap();
    }
    const std::string f = wireline::normalizeFingerprint(input);
    if (!f.empty() && (f.size() != 95 || wireline::normalizeFingerprint(f) != f)) __builtin_trap();
    return 0;
}
