// TLS on a connected socket for the client's connections: the handshake
// (blocking, bounded in time), the check of the server's certificate, and
// afterwards non-blocking reads and writes under one lock, since the
// receive thread and the senders share one TLS state.
#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <wireline/Certificate.h>
#include <wireline/Socket.h>
#include <wireline/TlsLink.h>
#include <wireline/TlsSocket.h>

#include <cerrno>
#include <mutex>

#include "Stream.h"
#include "TlsStream.h"

namespace wireline {

namespace {

// Text of the oldest queued OpenSSL error; then the whole queue is cleared so the next call starts
// clean. Empty when nothing is queued.
std::string lastError() {
    const unsigned long e = ERR_get_error();
    if (e == 0) return {};
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    ERR_clear_error();
    return text;
}

// Bounds each blocking recv and send on fd, with 0 ms removing the bound. For example, 1500 ms
// becomes 1 s and 500000 µs.
void setTimeouts(int fd, int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Decides whether the certificate is checked for an IP address or for a host name.
bool isIpAddress(const std::string& name) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

// Owns the socket, the context and the session, and frees the session, then the context, then
// closes the socket. mutex_ serialises every OpenSSL call on the session shared by the receive
// thread and the senders; sendMutex_ keeps the pieces of one buffer from interleaving with
// another's.
class TlsStream : public Stream {
public:
    TlsStream(int fd, SSL_CTX* ctx, SSL* ssl) : fd_(fd), ctx_(ctx), ssl_(ssl) {}
    ~TlsStream() override {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
        closeFd(fd_);
    }

    int fd() const override { return fd_; }

    ssize_t receive(unsigned char* buffer, size_t capacity) override {
        std::lock_guard lock(mutex_);
        ERR_clear_error();
        size_t n = 0;
        // Returns whatever decrypted bytes are ready, up to capacity; the socket is non-blocking,
        // so a call with nothing ready fails instead of waiting.
        if (SSL_read_ex(ssl_, buffer, capacity, &n) == 1) return static_cast<ssize_t>(n);
        switch (SSL_get_error(ssl_, 0)) {
            // Neither case means the stream has ended: the receive loop polls and tries again.
            case SSL_ERROR_WANT_READ:
            case SSL_ERROR_WANT_WRITE:
                return kWouldBlock;
            // The peer sent close_notify, a clean end of stream.
            case SSL_ERROR_ZERO_RETURN:
                return 0;
            default:
                ERR_clear_error();
                return -1;
        }
    }

    bool hasBuffered() override {
        std::lock_guard lock(mutex_);
        // SSL_pending counts decrypted bytes not yet read, and SSL_has_pending also counts
        // unprocessed record bytes; both sit in OpenSSL's buffers, where poll on the socket cannot
        // see them.
        return SSL_pending(ssl_) > 0 || SSL_has_pending(ssl_) == 1;
    }

    // Writes in pieces, each under mutex_; partial-write mode lets a piece cover less than the
    // rest, and sent grows by its size until it reaches length.
    bool sendAll(const unsigned char* data, int length) override {
        std::lock_guard turn(sendMutex_);
        size_t sent = 0;
        while (sent < static_cast<size_t>(length)) {
            size_t n = 0;
            int error;
            {
                std::lock_guard lock(mutex_);
                ERR_clear_error();
                if (SSL_write_ex(ssl_, data + sent, static_cast<size_t>(length) - sent, &n) == 1) {
                    sent += n;
                    continue;
                }
                error = SSL_get_error(ssl_, 0);
            }
            // Wait outside the lock, so that the receive thread keeps reading.
            if (error == SSL_ERROR_WANT_WRITE) {
                pollfd p{fd_, POLLOUT, 0};
                // Waits up to a second for room in the socket; a timeout or EINTR just retries the
                // write.
                if (::poll(&p, 1, 1000) < 0 && errno != EINTR) return false;
            } else if (error == SSL_ERROR_WANT_READ) {
                pollfd p{fd_, POLLIN, 0};
                // OpenSSL needs incoming data before it can write; the short wait gives the
                // receive thread, which takes mutex_ once per call, the chance to read it.
                if (::poll(&p, 1, 50) < 0 && errno != EINTR) return false;
            } else {
                ERR_clear_error();
                return false;
            }
        }
        return true;
    }

private:
    int fd_;
    SSL_CTX* ctx_;
    SSL* ssl_;
    std::mutex mutex_;      // the TLS state
    std::mutex sendMutex_;  // whole sends follow each other
};

}  // namespace

// Connects, runs the handshake with blocking I/O under the policy's timeout, then decides trust.
// outcome is reset first; from the TCP connection until the trust decision, the verdict stays
// Failed, so every early fail reports Failed with its detail.
std::unique_ptr<Stream> connectTls(const char* address, int port, const TlsPolicy& policy,
                                   TlsOutcome& outcome) {
    outcome = TlsOutcome{};
    const int fd = connectIpv4(address, port);
    if (fd < 0) {
        outcome.verdict = TlsVerdict::Unreachable;
        outcome.detail = "no connection";
        return nullptr;
    }
    outcome.verdict = TlsVerdict::Failed;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = nullptr;
    // Frees whatever exists so far; ssl stays null until SSL_new, and SSL_free and SSL_CTX_free
    // accept null.
    auto fail = [&](std::string detail) -> std::unique_ptr<Stream> {
        outcome.detail = std::move(detail);
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        closeFd(fd);
        return nullptr;
    };
    if (!ctx) return fail("no TLS context: " + lastError());
    // TLS 1.0 and 1.1 are refused; the highest version both sides support is negotiated.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // The result of the chain check is read after the handshake; the
    // handshake itself never stops over it (the pin may still hold).
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    if (policy.systemStore) SSL_CTX_set_default_verify_paths(ctx);
    if (!policy.authorityFile.empty() &&
        SSL_CTX_load_verify_locations(ctx, policy.authorityFile.c_str(), nullptr) != 1)
        return fail("cannot read the authorities in " + policy.authorityFile);
    ssl = SSL_new(ctx);
    if (!ssl) return fail("no TLS session: " + lastError());
    // Partial writes let sendAll advance piece by piece; a moving buffer lets a retry after
    // WANT_WRITE pass a different address than the first attempt did.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    const std::string name = policy.serverName.empty() ? address : policy.serverName;
    if (isIpAddress(name)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, name.c_str());
        // SNI tells the server which name is requested; set1_host makes the chain check require
        // that name in the certificate.
        SSL_set1_host(ssl, name.c_str());
    }
    if (!attachSocket(ssl, fd)) return fail("cannot attach TLS to the socket");
    // The handshake blocks, so with the default 10000 ms a silent server makes a blocked read or
    // write in SSL_connect fail after about 10 s.
    setTimeouts(fd, policy.handshakeTimeoutMs);
    ERR_clear_error();
    if (SSL_connect(ssl) != 1) {
        std::string why = lastError();
        return fail("TLS handshake failed" + (why.empty() ? std::string() : ": " + why));
    }
    // Later I/O is non-blocking and waits in poll instead.
    setTimeouts(fd, 0);
    X509* peer = SSL_get1_peer_certificate(ssl);
    if (!peer) return fail("the server showed no certificate");
    unsigned char* der = nullptr;
    const int length = i2d_X509(peer, &der);
    X509_free(peer);
    // The fingerprint is taken before any verdict, so Unknown and Changed can report it.
    if (length > 0) outcome.fingerprint = fingerprintOfDer(der, static_cast<size_t>(length));
    OPENSSL_free(der);
    outcome.protocol = SSL_get_version(ssl);
    // The chain was still checked during the handshake; with SSL_VERIFY_NONE the result is only
    // recorded.
    const long chain = SSL_get_verify_result(ssl);
    const std::string pinned = normalizeFingerprint(policy.pinnedFingerprint);
    // An anchor wins first: a chain valid for the name is Trusted even when a different
    // fingerprint is pinned.
    if (chain == X509_V_OK) {
        outcome.verdict = TlsVerdict::Trusted;
    } else if (!pinned.empty() && pinned == outcome.fingerprint) {
        outcome.verdict = TlsVerdict::Pinned;
    } else {
        // A pin that differs gives Changed, and no pin gives Unknown; detail names why the chain
        // check failed.
        outcome.verdict = pinned.empty() ? TlsVerdict::Unknown : TlsVerdict::Changed;
        // Leave without a word: nothing of ours crosses to an untrusted peer.
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        closeFd(fd);
        outcome.detail = X509_verify_cert_error_string(chain);
        return nullptr;
    }
    // receive and sendAll rely on WANT_READ and WANT_WRITE instead of blocking, which needs
    // O_NONBLOCK.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail("cannot switch the socket to non-blocking");
    return std::make_unique<TlsStream>(fd, ctx, ssl);
}

// pinned is only shown for Changed, as the fingerprint the caller expected; the other verdicts
// ignore it.
std::string describe(const TlsOutcome& o, const std::string& pinned) {
    switch (o.verdict) {
        case TlsVerdict::Trusted:
            return "encrypted (" + o.protocol + "), certificate trusted";
        case TlsVerdict::Pinned:
            return "encrypted (" + o.protocol + "), certificate " + o.fingerprint;
        case TlsVerdict::Unknown:
            return "the server's certificate is not known yet: SHA-256 " + o.fingerprint;
        case TlsVerdict::Changed:
            return "the server's certificate has changed: it was SHA-256 " +
                   (pinned.empty() ? std::string("(pinned)") : pinned) + ", it is now " +
                   o.fingerprint + "; nothing was sent";
        case TlsVerdict::Failed:
            return "no encrypted connection: " + o.detail;
        case TlsVerdict::Unreachable:
            return "the server cannot be reached";
    }
    // Reached only with a value outside the enum.
    return {};
}

}  // namespace wireline
