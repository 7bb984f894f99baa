#pragma once
// Reading the "http://host[:port]/path" URLs the downloader accepts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace httpdownload {

struct UrlParts {
    bool secure = false;  // https
    std::string host;     // without the port
    uint16_t port = 80;   // 443 for https
    std::string path;     // from the first "/" after the host to the end
};

// Blanks, tabs, CR and LF cut from both ends.
std::string trim(std::string_view text);

// The text must hold "://" preceded by "http" or "https" in any letter case, then a host,
// an optional ":" with a decimal port (1 to 65535) and a "/" that starts the path;
// control characters are refused.
std::optional<UrlParts> parseUrl(std::string_view url);

}  // namespace httpdownload
