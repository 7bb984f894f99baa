/*
 * Reads an HTTP response head. interpretHead takes the status from the first line and chooses
 * between redirect, retry, failure and a usable body, using headerValue to find Location,
 * Content-Length and Last-Modified. resolveLocation turns a Location value into an absolute URL
 * based on the current one, and parseHttpDate turns a Last-Modified value into a time_t. All of
 * these work on text already read and keep no state.
 */
#include "httpdownload/ResponseHead.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "httpdownload/Url.h"

namespace httpdownload {
namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A whole decimal number of at most 18 digits; nullopt otherwise.
std::optional<int64_t> decimal(std::string_view text) {
    // At most 18 digits keeps the value below 10^18, so int64_t cannot overflow; signs, spaces and
    // empty text give nullopt.
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Leading digits read as a number, 0 when there are none (like atoi on a field).
int leadingNumber(std::string_view text) {
    // Nine digits at most always fit an int; "12ab" gives 12 and "ab" gives 0.
    int value = 0;
    for (std::size_t i = 0; i < text.size() && i < 9; ++i) {
        if (text[i] < '0' || text[i] > '9') break;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string_view field(std::string_view text, std::size_t pos, std::size_t count) {
    // Returns an empty view when pos is past the end, so short date text yields zero fields
    // instead of making substr throw.
    if (pos >= text.size()) return {};
    return text.substr(pos, count);
}

}  // namespace

// Returns the trimmed value of the first line whose name before the first colon matches, ignoring
// case. The status line is never matched, and lines without a colon are skipped.
std::optional<std::string> headerValue(std::string_view head, std::string_view name) {
    std::size_t pos = head.find('\n');  // skip the status line
    while (pos != std::string_view::npos && pos + 1 < head.size()) {
        const std::size_t start = pos + 1;
        const std::size_t end = head.find('\n', start);
        const std::string_view line = head.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && equalNoCase(trim(line.substr(0, colon)), name))
            return trim(line.substr(colon + 1));
        pos = end;
    }
    return std::nullopt;
}

// Expects the text after the comma in the form "DD Mon YYYY HH:MM:SS": the day at offsets 0-1, the
// month name at 3-5, the year from offset 7 to the next blank, and the time fields at 0, 3 and 6
// after it. No comma gives nullopt; an unknown month counts as January and a missing year as 2000.
std::optional<std::time_t> parseHttpDate(std::string_view value) {
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view rest = value.substr(comma + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);

    std::tm tm{};
    tm.tm_mday = leadingNumber(field(rest, 0, 2));
    static constexpr std::string_view kMonths = "jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec";
    const std::string month = lower(field(rest, 3, 3));
    const std::size_t at = month.size() == 3 ? kMonths.find(month) : std::string_view::npos;
    // A match must start at a multiple of 4 to be a month name: "n,f" is found at offset 2 and
    // falls back to January, while "mar" at 8 gives month 2.
    tm.tm_mon = (at == std::string_view::npos || at % 4 != 0) ? 0 : static_cast<int>(at / 4);
    rest = rest.size() > 7 ? rest.substr(7) : std::string_view{};
    const std::size_t gap = rest.find_first_of(" \t");
    if (gap == std::string_view::npos) {
        tm.tm_year = 2000 - 1900;
        rest = {};
    } else {
        tm.tm_year = leadingNumber(rest.substr(0, gap)) - 1900;
        rest = rest.substr(gap + 1);
    }
    tm.tm_hour = leadingNumber(field(rest, 0, 2));
    tm.tm_min = leadingNumber(field(rest, 3, 2));
    tm.tm_sec = leadingNumber(field(rest, 6, 2));
    // Rejects days outside 1-31, years before 1970 or after 3000, and out-of-range times; seconds
    // may be 60.
    if (tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_year < 70 || tm.tm_year > 1100 ||
        tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;
    // mktime reads the fields as local time, and tm_isdst -1 lets it decide daylight saving; a
    // result of -1 means there is no representable time.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return t;
}

std::optional<std::string> resolveLocation(std::string_view currentUrl, std::string_view location) {
    std::string value = trim(location);
    if (value.empty()) return std::nullopt;
    const std::string lowered = lower(value);
    if (lowered.find("http://") != std::string::npos ||
        lowered.find("https://") != std::string::npos) {
        if (!parseUrl(value)) return std::nullopt;
        return value;
    }
    std::replace(value.begin(), value.end(), '\\', '/');
    const std::string current = trim(currentUrl);
    const std::size_t mark = current.find("://");
    if (mark == std::string::npos) return std::nullopt;
    const std::size_t root = current.find('/', mark + 3);  // first "/" of the path
    if (root == std::string::npos) return std::nullopt;
    std::string result;
    // A leading slash replaces the whole path and keeps scheme and host.
    if (value.front() == '/') {
        result = current.substr(0, root) + value;
    } else {
        // Each leading "../" removes one more segment. The loop cuts up+1 times because the first
        // cut drops the current file name: from path /a/b/c.txt, "../d.txt" cuts to /a/b and then
        // to /a, giving /a/d.txt.
        int up = 0;
        while (value.rfind("../", 0) == 0) {
            value.erase(0, 3);
            ++up;
        }
        std::string base = current;
        for (int i = 0; i <= up; ++i) {
            const std::size_t cut = base.rfind('/');
            if (cut == std::string::npos || cut <= root) {
                base.resize(root);  // the server root: going higher stays there
                break;
            }
            base.resize(cut);
        }
        result = base + "/" + value;
    }
    if (!parseUrl(result)) return std::nullopt;
    return result;
}

// lastModified starts as now, so a response without a usable Last-Modified stamps the file with
// the request time. A status line without two spaces, or whose status is not a number up to 999,
// returns r with its default outcome.
HeadResult interpretHead(std::string_view head, std::string_view currentUrl, std::time_t now) {
    HeadResult r;
    r.lastModified = now;
    const std::size_t lineEnd = head.find('\n');
    const std::string_view first = head.substr(0, lineEnd);
    const std::size_t blank1 = first.find(' ');
    const std::size_t blank2 =
        blank1 == std::string_view::npos ? blank1 : first.find(' ', blank1 + 1);
    if (blank2 == std::string_view::npos) return r;
    const auto status = decimal(first.substr(blank1 + 1, blank2 - blank1 - 1));
    if (!status || *status > 999) return r;
    r.status = static_cast<int>(*status);

    // A 3xx status needs a Location that resolves; without one, r keeps its default outcome.
    if (r.status >= 300 && r.status <= 399) {
        const auto location = headerValue(head, "Location");
        if (!location) return r;
        const auto target = resolveLocation(currentUrl, *location);
        if (!target) return r;
        r.newUrl = *target;
        r.outcome = HeadOutcome::Redirect;
        return r;
    }
    // A 5xx status is worth retrying; a 4xx status is returned with the default outcome.
    if (r.status >= 500) {
        r.outcome = HeadOutcome::Retry;
        return r;
    }
    if (r.status >= 400) return r;
    // Any other status, 206 included, needs a Content-Length made only of digits before the body
    // counts as usable.
    const auto length = headerValue(head, "Content-Length");
    if (!length) return r;
    const auto value = decimal(*length);
    if (!value) return r;
    r.contentLength = *value;
    if (const auto modified = headerValue(head, "Last-Modified")) {
        if (const auto t = parseHttpDate(*modified)) r.lastModified = *t;
    }
    r.outcome = HeadOutcome::Ok;
    return r;
}

}  // namespace httpdownload
