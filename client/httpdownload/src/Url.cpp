/*
 * Trims spaces, tabs and line ends from a URL and splits it into an https flag, host, port and
 * path, returning nullopt for anything it cannot use. The scheme is compared without regard to
 * letter case, and the port defaults to 443 or 80 by scheme unless the authority names one.
 */
#include "httpdownload/Url.h"

#include <algorithm>
#include <cctype>

namespace httpdownload {

std::string trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::optional<UrlParts> parseUrl(std::string_view url) {
    const std::string text = trim(url);
    // Control characters would end the request line early and start headers of their own.
    if (std::any_of(text.begin(), text.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return std::nullopt;
    // Without "://" there is no scheme, so a bare "h/x" is refused.
    const auto mark = text.find("://");
    if (mark == std::string::npos) return std::nullopt;
    std::string scheme = text.substr(0, mark);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return std::nullopt;
    const std::string rest = text.substr(mark + 3);
    const auto slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    UrlParts parts;
    parts.secure = scheme == "https";
    parts.port = parts.secure ? 443 : 80;
    parts.path = rest.substr(slash);
    std::string authority = rest.substr(0, slash);
    // Only the first colon splits host from port. At most five digits are allowed before stoi, so
    // it cannot overflow. "h:65536" passes the digit check but fails the range check, and "h:" or
    // "h:8a" fail the digit check.
    const auto colon = authority.find(':');
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        const int value = std::stoi(port);
        if (value < 1 || value > 65535) return std::nullopt;
        parts.port = static_cast<uint16_t>(value);
        authority.resize(colon);
    }
    if (authority.empty()) return std::nullopt;
    parts.host = authority;
    return parts;
}

}  // namespace httpdownload
