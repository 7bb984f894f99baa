#pragma once
// The server's HTTP side: files from the web root (pages, emoticons, update
// lists) and handlers that other parts of the server register for fixed
// paths (the web service). It runs on its own threads.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zeviserver {

class TlsCredentials;

struct WebRequest {
    std::string method;  // "GET", "POST"
    std::string path;    // without the query
    std::map<std::string, std::string> query;
    std::multimap<std::string, std::string> headers;  // names as received
    std::string body;
    std::string remoteAddress;  // the peer's IP address as text

    // The first header of that name, compared without regard to case.
    std::string header(const std::string& name) const;
};

struct WebResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
};

class WebServer {
public:
    using Handler = std::function<WebResponse(const WebRequest&)>;

    // webRoot: folder served under "/"; empty serves no files. A request
    // for a path outside the folder is refused.
    // With `tls` (outliving this object) it serves HTTPS with the
    // credentials' current certificate.
    explicit WebServer(std::string webRoot, TlsCredentials* tls = nullptr);
    ~WebServer();  // stops
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Registers a handler for one exact path; before start() only.
    void handleGet(const std::string& path, Handler handler);
    void handlePost(const std::string& path, Handler handler);

    // Listens on address:port (0 = any free port) and serves on its own thread.
    bool start(const std::string& address, uint16_t port, std::string* error = nullptr);
    void stop();
    uint16_t port() const;
    const std::string& webRoot() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The server's pages: share/zevi-server/web of the installation the program
// runs from, else the folder "web" beside it; empty when there is none.
std::string defaultWebRoot();

}  // namespace zeviserver
