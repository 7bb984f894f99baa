#pragma once
// GBK is the code page of every text on the wire and in files; the program
// works in UTF-8 inside. This is the one converter between them.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::gbk {

// UTF-8 to GBK. Characters GBK cannot hold become '?'; invalid UTF-8 bytes too.
std::string fromUtf8(std::string_view utf8);

// GBK to UTF-8. Bytes that do not form a GBK character become U+FFFD.
std::string toUtf8(std::string_view gbk);

// GBK to UTF-8 like toUtf8, for many short texts in a row: the converter is
// opened once and the output buffer is the caller's to reuse.
class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    // Replaces out with the UTF-8 form of gbk.
    void toUtf8(std::string_view gbk, std::string& out);

private:
    void* handle_;
};

// Length in bytes of the longest prefix of a GBK text that fits maxBytes
// without splitting a two-byte character.
std::size_t fitLength(std::string_view gbk, std::size_t maxBytes);

// The text cut to at most maxBytes at a character boundary.
inline std::string cut(std::string_view gbk, std::size_t maxBytes) {
    return std::string(gbk.substr(0, fitLength(gbk, maxBytes)));
}

}  // namespace platform::gbk
