#pragma once
#include <cstdint>

namespace platform {

// Milliseconds of a steady clock as a 32-bit count that wraps; compare two
// readings by unsigned subtraction.
uint32_t tickCount();

// Milliseconds elapsed since an earlier tickCount() reading, wrap-safe.
inline uint32_t ticksSince(uint32_t start) {
    return tickCount() - start;
}

// Sleeps the calling thread.
void sleepMs(int milliseconds);

}  // namespace platform
