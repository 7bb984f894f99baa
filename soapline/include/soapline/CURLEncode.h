#pragma once
// Makes texts safe for URLs and form bodies.

#include <string>

namespace soapline {

class CURLEncode {
public:
    // Letters and digits stay, white space becomes "+", every other byte
    // "%XX" with upper-case digits. Always true.
    bool URLEncode(const std::string& in, std::string& out) const;
    char toHex(int value) const;
    // UTF-16 to UTF-8.
    std::string UTF8_Encode(const std::u16string& in) const;
};

}  // namespace soapline
