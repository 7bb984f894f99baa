#pragma once
// Decoding of HTTP response bodies that may be gzip streams.

#include <string>
#include <string_view>

namespace soapline {

// Every member of a gzip stream, inflated and appended. A bad header, damaged
// deflate data or a CRC mismatch ends decoding; what was produced before the
// fault is returned.
std::string GzipDecode(std::string_view gz);

// The body as text: gzip streams (starting 1F 8B) decoded, then cut at the
// first zero byte.
std::string DecodeBody(std::string_view body);

}  // namespace soapline
