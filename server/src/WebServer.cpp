#include "WebServer.h"

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "TlsCredentials.h"

namespace zeviserver {

namespace {
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

WebRequest toRequest(const httplib::Request& r) {
    WebRequest w;
    w.method = r.method;
    w.path = r.path;
    for (const auto& [k, v] : r.params) w.query.emplace(k, v);
    for (const auto& [k, v] : r.headers) w.headers.emplace(k, v);
    w.body = r.body;
    w.remoteAddress = r.remote_addr;
    return w;
}

// httplib matches paths as regular expressions; a registered path is literal.
std::string exactPattern(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

httplib::Server::Handler wrap(WebServer::Handler h) {
    return [h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
        WebResponse out = h(toRequest(req));
        res.status = out.status;
        res.set_content(out.body, out.contentType.c_str());
    };
}
}  // namespace

std::string WebRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (sameText(k, name)) return v;
    return {};
}

struct WebServer::Impl {
    std::string root;
    std::unique_ptr<httplib::Server> owned;
    httplib::Server& server;
    explicit Impl(std::unique_ptr<httplib::Server> s) : owned(std::move(s)), server(*owned) {}
    std::thread thread;
    int port = 0;
};

namespace {
std::unique_ptr<httplib::Server> makeServer(TlsCredentials* tls) {
    if (!tls) return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>([tls](SSL_CTX& ctx) {
        // The handshake switches over to the credentials' current context,
        // which carries the certificate and key.
        tls->followFrom(&ctx);
        return true;
    });
}
}  // namespace

WebServer::WebServer(std::string webRoot, TlsCredentials* tls)
    : impl_(std::make_unique<Impl>(makeServer(tls))) {
    impl_->root = std::move(webRoot);
    auto& s = impl_->server;
    // The server's own pages keep the names the client's settings use.
    s.set_file_extension_and_mimetype_mapping("aspx", "text/html; charset=utf-8");
    s.set_file_extension_and_mimetype_mapping("html", "text/html; charset=utf-8");
    s.set_file_extension_and_mimetype_mapping("swf", "application/x-shockwave-flash");
    s.set_file_extension_and_mimetype_mapping("ini", "text/plain");
    s.set_file_extension_and_mimetype_mapping("txt", "text/plain");
    s.set_payload_max_length(16 * 1024 * 1024);
    s.set_read_timeout(10, 0);
    s.set_write_timeout(10, 0);
    s.set_keep_alive_max_count(100);
    // Pages change while the server runs (the operator edits them).
    s.set_file_request_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-cache");
    });
}

WebServer::~WebServer() {
    stop();
}

void WebServer::handleGet(const std::string& path, Handler handler) {
    impl_->server.Get(exactPattern(path), wrap(std::move(handler)));
}

void WebServer::handlePost(const std::string& path, Handler handler) {
    impl_->server.Post(exactPattern(path), wrap(std::move(handler)));
}

bool WebServer::start(const std::string& address, uint16_t port, std::string* error) {
    auto& s = impl_->server;
    // httplib refuses paths with ".." or that leave the folder; anything it
    // does not find answers 404.
    if (!impl_->root.empty() && !s.set_mount_point("/", impl_->root)) {
        if (error) *error = "the web root " + impl_->root + " is not a folder";
        return false;
    }
    int bound =
        port == 0 ? s.bind_to_any_port(address) : (s.bind_to_port(address, port) ? port : -1);
    if (bound <= 0) {
        if (error) *error = "cannot listen for HTTP on " + address + ":" + std::to_string(port);
        return false;
    }
    impl_->port = bound;
    impl_->thread = std::thread([&s] { s.listen_after_bind(); });
    // Until the thread runs, a stop() would not reach it (and its join would
    // wait for ever): start returns once the server accepts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s.is_running() && impl_->thread.joinable() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void WebServer::stop() {
    if (!impl_->thread.joinable()) return;
    impl_->server.stop();
    impl_->thread.join();
}

uint16_t WebServer::port() const {
    return static_cast<uint16_t>(impl_->port);
}

const std::string& WebServer::webRoot() const {
    return impl_->root;
}

std::string defaultWebRoot() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // Installed: share/zevi-server/web beside bin/; in a build: web beside the program.
    for (auto web : {exe.parent_path().parent_path() / "share" / "zevi-server" / "web",
                     exe.parent_path() / "web"})
        if (std::filesystem::is_directory(web, ec)) return web.string();
    return {};
}

}  // namespace zeviserver
