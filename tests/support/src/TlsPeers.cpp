/*
 * TLS test peers on loopback. TestPki creates a temporary folder holding five certificates made
 * with wireline. TlsEchoServer serves one TLS client at a time on its thread, recording and
 * echoing back the plain text. RecordingProxy accepts clients on its thread and gives each one a
 * worker that connects upstream and copies both directions, recording what the client sent. Each
 * loop checks an atomic stop_ at least every 100 ms, and each destructor sets stop_ and then
 * joins.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <testsupport/TlsPeers.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

namespace {

int listenLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // Throws on any failure. Leaving sin_port at 0 lets the kernel pick the port.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port = ntohs(a.sin_port);
    return fd;
}

int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    // Returns -1 when the connection fails, closing the new socket.
    if (fd >= 0) ::close(fd);
    return -1;
}

// Waits (100 ms at a time, so that stop is seen) for a connection.
int acceptUntil(int listenFd, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd p{listenFd, POLLIN, 0};
        // accept4 can still fail and return -1, which callers skip.
        if (::poll(&p, 1, 100) > 0) return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    return -1;
}

SSL_CTX* serverContext(const TestPki::Files& identity) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // The chain file and the PEM key come from TestPki::make; failing to load either throws.
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, identity.certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, identity.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot load the test identity");
    return ctx;
}

// Moves bytes between two endpoints until either side ends; `read`/`write`
// stand for plain sockets or TLS.
struct End {
    int fd;
    SSL* ssl;
    // A plain recv, or SSL_read_ex, where any TLS failure (a time-out included) becomes -1.
    ssize_t read(char* b, size_t n) const {
        if (!ssl) return ::recv(fd, b, n, 0);
        size_t got = 0;
        return SSL_read_ex(ssl, b, n, &got) == 1 ? static_cast<ssize_t>(got) : -1;
    }
    bool write(const char* b, size_t n) const {
        // Loops over partial writes until all n bytes are out; MSG_NOSIGNAL turns a closed peer
        // into a failure instead of a signal.
        while (n > 0) {
            ssize_t w;
            if (ssl) {
                size_t done = 0;
                w = SSL_write_ex(ssl, b, n, &done) == 1 ? static_cast<ssize_t>(done) : -1;
            } else {
                w = ::send(fd, b, n, MSG_NOSIGNAL);
            }
            if (w <= 0) return false;
            b += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    // TLS may hold decrypted bytes already taken off the socket, which poll cannot report.
    bool pending() const { return ssl && SSL_pending(ssl) > 0; }
};

}  // namespace

TestPki::TestPki() {
    char pattern[] = "/tmp/zevi-pki-XXXXXX";
    // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder.
    if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
    // The authority is made first because signedServer and wrongName are signed with its pem.
    authority = make("authority", {}, nullptr, true);
    signedServer = make("signed", {"127.0.0.1", "localhost"}, &authority);
    wrongName = make("wrongname", {"other.example"}, &authority);
    selfSigned = make("self", {"127.0.0.1", "localhost"});
    another = make("another", {"127.0.0.1", "localhost"});
}

TestPki::~TestPki() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(folder_, ec);
}

TestPki::Files TestPki::make(const std::string& name, const std::vector<std::string>& hosts,
                             const Files* issuer, bool isAuthority) {
    wireline::CertificateRequest request;
    request.commonName = "test " + name;
    request.names = hosts;
    request.days = 2;
    request.authority = isAuthority;
    auto made = wireline::makeCertificate(request, issuer ? &issuer->pem : nullptr);
    if (!made) throw std::runtime_error("cannot make a test certificate");
    Files f;
    f.pem = *made;
    // For name "signed" the files are <folder>/signed-cert.pem (0644) and <folder>/signed-key.pem
    // (0600).
    f.certificateFile = folder_ + "/" + name + "-cert.pem";
    f.keyFile = folder_ + "/" + name + "-key.pem";
    f.fingerprint = wireline::fingerprintOfPem(made->certificatePem);
    if (!wireline::writeTextFile(f.certificateFile, made->certificatePem, 0644) ||
        !wireline::writeTextFile(f.keyFile, made->keyPem, 0600))
        throw std::runtime_error("cannot write a test certificate");
    return f;
}

TlsEchoServer::TlsEchoServer(const TestPki::Files& identity) {
    // Process-wide, and it stays set after the server is gone.
    std::signal(SIGPIPE, SIG_IGN);  // writes to a client that has gone fail instead
    ctx_ = serverContext(identity);
    listenFd_ = listenLoopback(port_);
    thread_ = std::thread([this] { run(); });
}

TlsEchoServer::~TlsEchoServer() {
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string TlsEchoServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void TlsEchoServer::run() {
    // Serves one client at a time; the next one waits in the backlog.
    while (!stop_) {
        const int fd = acceptUntil(listenFd_, stop_);
        if (fd < 0) continue;
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, fd);
        timeval tv{0, 100000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        bool up = false;
        // The receive time-out makes a silent peer a "want read", so that
        // the loops see stop_.
        for (int k = 0; k < 50 && !stop_ && !up; ++k) {
            ERR_clear_error();
            const int r = SSL_accept(ssl);
            up = r == 1;
            if (!up && SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ) break;
        }
        char buffer[4096];
        while (up && !stop_) {
            size_t n = 0;
            ERR_clear_error();
            if (SSL_read_ex(ssl, buffer, sizeof buffer, &n) != 1) {
                // A time-out shows as want read, so the loop rechecks stop_ and reads again.
                if (SSL_get_error(ssl, 0) == SSL_ERROR_WANT_READ) continue;
                break;
            }
            {
                std::lock_guard lock(mutex_);
                received_.append(buffer, n);
            }
            // The echo's failure is ignored; the next read ends the session.
            End{fd, ssl}.write(buffer, n);
        }
        ERR_clear_error();
        SSL_free(ssl);
        ::close(fd);
    }
}

RecordingProxy::RecordingProxy(int upstreamPort, const TestPki::Files* identity)
    : upstream_(upstreamPort) {
    std::signal(SIGPIPE, SIG_IGN);
    if (identity) {
        serverCtx_ = serverContext(*identity);
        // No verification is set on this context, so any upstream certificate is accepted.
        clientCtx_ = SSL_CTX_new(TLS_client_method());
    }
    listenFd_ = listenLoopback(port_);
    thread_ = std::thread([this] { run(); });
}

RecordingProxy::~RecordingProxy() {
    stop_ = true;
    // thread_ is joined first, so workers_ no longer grows while it is walked.
    thread_.join();
    for (auto& w : workers_) w.join();
    ::close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(serverCtx_));
    SSL_CTX_free(static_cast<SSL_CTX*>(clientCtx_));
}

std::string RecordingProxy::fromClients() const {
    std::lock_guard lock(mutex_);
    return fromClients_;
}

int RecordingProxy::applicationRecords() const {
    // Walks the TLS records of each connection's stream as they came.
    std::lock_guard lock(mutex_);
    size_t k = 0;
    int count = 0;
    // Each record starts with a type byte, two version bytes and a big-endian length. The header
    // 0x17 0x03 0x03 0x00 0x20 counts as one application record and moves k on by 5 + 32 = 37. An
    // incomplete trailing header is not counted.
    while (k + 5 <= fromClients_.size()) {
        const auto type = static_cast<unsigned char>(fromClients_[k]);
        if (type == 23) ++count;
        if (type < 20 || type > 24) return 1000;  // not a record boundary
        const size_t length = (static_cast<unsigned char>(fromClients_[k + 3]) << 8) |
                              static_cast<unsigned char>(fromClients_[k + 4]);
        k += 5 + length;
    }
    return count;
}

void RecordingProxy::run() {
    while (!stop_) {
        const int client = acceptUntil(listenFd_, stop_);
        if (client < 0) continue;
        // Counts every accepted client, including those whose upstream connection then fails.
        ++connections_;
        workers_.emplace_back([this, client] { serve(client); });
    }
}

void RecordingProxy::serve(int client) {
    const int server = connectLoopback(upstream_);
    SSL* inner = nullptr;
    SSL* outer = nullptr;
    // If the upstream cannot be reached, the loop is skipped and the client is simply closed.
    bool up = server >= 0;
    if (up && serverCtx_) {
        // The man in the middle: its own certificate towards the client.
        inner = SSL_new(static_cast<SSL_CTX*>(serverCtx_));
        SSL_set_fd(inner, client);
        outer = SSL_new(static_cast<SSL_CTX*>(clientCtx_));
        SSL_set_fd(outer, server);
        // Bounds the handshake with a client that stays silent.
        timeval tv{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // The client handshake completes before the upstream one starts; if either fails, nothing
        // is forwarded.
        up = SSL_accept(inner) == 1 && SSL_connect(outer) == 1;
        ERR_clear_error();
    }
    // With null SSL pointers End falls back to plain sockets, so the same loop serves both modes.
    const End from{client, inner}, to{server, outer};
    char buffer[4096];
    while (up && !stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        // poll is skipped while TLS has bytes buffered, since those are already off the socket.
        if (!from.pending() && !to.pending() && ::poll(p, 2, 100) <= 0) continue;
        if (from.pending() || p[0].revents) {
            const ssize_t n = from.read(buffer, sizeof buffer);
            if (n <= 0) break;
            {
                std::lock_guard lock(mutex_);
                // Recorded before forwarding, so the bytes are kept even if the forward fails.
                fromClients_.append(buffer, static_cast<size_t>(n));
            }
            if (!to.write(buffer, static_cast<size_t>(n))) break;
        }
        if (to.pending() || p[1].revents) {
            const ssize_t n = to.read(buffer, sizeof buffer);
            if (n <= 0 || !from.write(buffer, static_cast<size_t>(n))) break;
        }
    }
    ERR_clear_error();
    // SSL_free does nothing with null, which covers the plain mode.
    SSL_free(inner);
    SSL_free(outer);
    if (server >= 0) ::close(server);
    ::close(client);
}

}  // namespace testsupport
