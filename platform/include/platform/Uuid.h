#pragma once
#include <string>

namespace platform {

// A fresh random UUID (128 random bits) written as 32 upper-case hexadecimal
// digits without dashes; empty when the system has no randomness to give.
std::string newUuidHex();

}  // namespace platform
