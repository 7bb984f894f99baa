#pragma once
// Reading the header block of an answer: status, length, date and where a
// redirect points. Takes bytes, so tests and the fuzzer can feed it directly.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace httpdownload {

enum class HeadOutcome {
    Ok,        // a body of contentLength bytes follows
    Retry,     // a server error (5xx) worth asking again
    Redirect,  // newUrl holds where to go
    Failed,    // 4xx, no or bad Content-Length, bad status line or Location
};

struct HeadResult {
    HeadOutcome outcome = HeadOutcome::Failed;
    int status = 0;
    int64_t contentLength = 0;
    std::time_t lastModified = 0;  // the Last-Modified date, or now when absent
    std::string newUrl;            // Redirect only
};

// The value of the first header line named `name` (any letter case), trimmed;
// nullopt when there is none. The first line (the status line) is not a header.
std::optional<std::string> headerValue(std::string_view head, std::string_view name);

// "Sat, 29 Oct 1994 19:43:31 GMT" read as local time; the zone is ignored.
// Nullopt when the text has no comma or its fields do not make a time.
std::optional<std::time_t> parseHttpDate(std::string_view value);

// Where a Location value points when received for currentUrl: a value with
// "http://" is taken as it is; backslashes become slashes; "/..." names a path
// on the same server; anything else is relative to the current path, each
// leading "../" going up one folder (never above the server root).
std::optional<std::string> resolveLocation(std::string_view currentUrl, std::string_view location);

// head: the lines up to the empty line, each ending in CR LF.
HeadResult interpretHead(std::string_view head, std::string_view currentUrl, std::time_t now);

}  // namespace httpdownload
