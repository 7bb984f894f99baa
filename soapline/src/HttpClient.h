#pragma once
// The HTTP transport of the SOAP, page and update layers (libcurl).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace soapline::http {

struct Call {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"; "Name:" removes a default one
    std::string body;
    std::string userAgent;
};

struct Response {
    long status = 0;
    std::string headers;  // every response header line as received
    std::string body;
};

// Nothing when the exchange could not be made (bad URL, no connection, ...).
std::optional<Response> exchange(const Call& call);

// Streams the body: onLength once with the announced length (-1 when none)
// before the first bytes, onData per piece (false aborts). Returns false on
// any transport error, abort or status of 400 and above.
bool download(const Call& call, const std::function<void(long long)>& onLength,
              const std::function<bool(const char*, std::size_t)>& onData);

// The value of the first response header of that name (case-insensitive).
std::string headerValue(const std::string& headers, const std::string& name);

}  // namespace soapline::http
