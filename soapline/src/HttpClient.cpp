/*
 * Runs HTTP requests with libcurl, one easy handle per call. prepare applies what every request
 * shares (URL, protocols, certificate checks, the optional authority file, headers and POST body)
 * and collects response header lines into a string. exchange buffers the whole body in memory and
 * reports the status; download streams the body to callbacks, follows redirects and fails on
 * statuses of 400 and above. The authority file set by setAuthorityFile is guarded by a mutex and
 * read by each call as it is prepared.
 */
#include "HttpClient.h"

#include <curl/curl.h>

#include <soapline/TlsTrust.h>
#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>

namespace soapline::http {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

Easy makeEasy() {
    // A function-local static, so curl_global_init runs once on the first call and cleanup at
    // process exit.
    static CurlGlobal global;
    return Easy(curl_easy_init());
}

// libcurl callback for headers and body: appends every byte to the std::string given as user data
// and returns the full size so the transfer goes on.
size_t appendTo(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::mutex trustMutex;
std::string trustFile;

// Sets what every call shares; the returned list must outlive the transfer.
HeaderList prepare(CURL* c, const Call& call, std::string& headers) {
    curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
    // HTTP and HTTPS only, also where a redirect leads; certificates and
    // host names are checked (libcurl's default, stated here on purpose).
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard lock(trustMutex);
        // An empty path leaves libcurl's default authority store in place.
        if (!trustFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, trustFile.c_str());
    }
    // No signals are used for timeouts, as libcurl needs when it runs in threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &appendTo);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &headers);
    if (!call.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, call.userAgent.c_str());
    // A bare Expect: stops libcurl from sending Expect: 100-continue before larger POST bodies.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const std::string& h : call.headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    if (call.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl reads the body from call.body without copying it, so call must outlive
        // curl_easy_perform; exchange and download hold it by reference throughout.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    }
    // The list is freed when the returned holder dies, which in exchange and download is after the
    // transfer.
    return HeaderList(list);
}

struct Stream {
    CURL* curl;
    const std::function<void(long long)>* onLength;
    const std::function<bool(const char*, std::size_t)>* onData;
    bool lengthReported = false;

    // Called before the first data piece and again after the transfer, so on success onLength runs
    // exactly once, even for an empty body; a missing Content-Length gives -1.
    void reportLength() {
        if (lengthReported) return;
        lengthReported = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            length = -1;
        (*onLength)(length);
    }
};

size_t streamData(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<Stream*>(user);
    s->reportLength();
    // Returning 0 when onData refuses makes libcurl abort the transfer with an error.
    return (*s->onData)(data, size * count) ? size * count : 0;
}

}  // namespace

std::optional<Response> exchange(const Call& call) {
    Easy easy = makeEasy();
    if (!easy) return std::nullopt;
    Response r;
    const HeaderList list = prepare(easy.get(), call, r.headers);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &appendTo);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &r.body);
    if (curl_easy_perform(easy.get()) != CURLE_OK) return std::nullopt;
    // The status is read only after a completed exchange; a 404 still counts as a response.
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &r.status);
    return r;
}

bool download(const Call& call, const std::function<void(long long)>& onLength,
              const std::function<bool(const char*, std::size_t)>& onData) {
    Easy easy = makeEasy();
    if (!easy) return false;
    std::string headers;
    const HeaderList list = prepare(easy.get(), call, headers);
    Stream stream{easy.get(), &onLength, &onData};
    curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &streamData);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &stream);
    if (curl_easy_perform(easy.get()) != CURLE_OK) return false;
    stream.reportLength();
    return true;
}

std::string headerValue(const std::string& headers, const std::string& name) {
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t end = headers.find('\n', start);
        if (end == std::string::npos) end = headers.size();
        const std::string line = headers.substr(start, end - start);
        const std::size_t colon = line.find(':');
        // The colon must sit right after the name, so "Set-Cookie2:" does not match "Set-Cookie";
        // names compare case-insensitively, and "Set-Cookie:  a=1\r" yields "a=1".
        if (colon == name.size() &&
            std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            std::size_t e = line.size();
            while (e > v && (line[e - 1] == '\r' || line[e - 1] == ' ')) --e;
            return line.substr(v, e - v);
        }
        start = end + 1;
    }
    return {};
}

}  // namespace soapline::http

namespace soapline {

void setAuthorityFile(const std::string& pemFile) {
    std::lock_guard lock(http::trustMutex);
    http::trustFile = pemFile;
}

std::string authorityFile() {
    std::lock_guard lock(http::trustMutex);
    return http::trustFile;
}

}  // namespace soapline
