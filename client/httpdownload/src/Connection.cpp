/*
 * Moves the bytes of one downloader connection over a nonblocking socket, optionally wrapped in
 * OpenSSL TLS. connect() tries each resolved address under a poll time-out, and startTls() then
 * adds a verified TLS session on the same descriptor. readRaw and writeRaw hide whether TLS is in
 * use and report which poll events to wait for; sendAll and the read functions loop on them.
 * Incoming bytes go into buffer_, where begin_ to end_ is the unread part; readLine, receiveSome
 * and receiveExact consume it and fill() refills it, so header lines and body bytes share one
 * buffer.
 */
#include "Connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <wireline/TlsSocket.h>

#include <cerrno>
#include <cstring>

namespace httpdownload {

IoStatus Connection::waitFor(short events, int timeoutMs) {
    pollfd p{fd_, events, 0};
    for (;;) {
        // Each wait, including one retried after EINTR, gets the full timeoutMs, so an interrupted
        // wait can last longer in total. A positive count also covers error and hang-up events,
        // which the next read or write then reports.
        const int n = ::poll(&p, 1, timeoutMs);
        if (n > 0) return IoStatus::Ok;
        if (n == 0) return IoStatus::TimedOut;
        if (errno != EINTR) return IoStatus::Error;
    }
}

IoStatus Connection::connect(const std::string& host, uint16_t port, int timeoutMs) {
    // Any earlier socket and TLS state is released first, so one Connection can be reconnected.
    close();
    addrinfo hints{};
    // AF_UNSPEC lets IPv4 and IPv6 results be tried in the order getaddrinfo returns them.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list)
        return IoStatus::Error;
    IoStatus status = IoStatus::Error;
    for (addrinfo* a = list; a; a = a->ai_next) {
        // The socket is nonblocking, so connect returns EINPROGRESS and the time-out is enforced
        // by waitFor.
        fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd_ < 0) continue;
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) {
            status = IoStatus::Ok;
        } else if (errno == EINPROGRESS) {
            status = waitFor(POLLOUT, timeoutMs);
            if (status == IoStatus::Ok) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0) status = IoStatus::Error;
            }
        }
        // The first address that connects wins. A failed one is closed before the next is tried,
        // and the result is that of the last attempt, or Error if none got a socket.
        if (status == IoStatus::Ok) break;
        close();
    }
    ::freeaddrinfo(list);
    return status;
}

void Connection::close() {
    // SSL_free and SSL_CTX_free do nothing with null, so close works on a plain or already closed
    // connection.
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    ssl_ = nullptr;
    ctx_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Unread buffered bytes are dropped with the socket.
    begin_ = end_ = 0;
}

IoStatus Connection::sendAll(std::string_view bytes, int timeoutMs) {
    if (fd_ < 0) return IoStatus::Error;
    while (!bytes.empty()) {
        short wait = POLLOUT;
        // Over TLS a write may need POLLIN instead of POLLOUT; writeRaw reports which, and waitFor
        // uses it.
        const long n = writeRaw(bytes.data(), bytes.size(), &wait);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const IoStatus s = waitFor(wait, timeoutMs);
            if (s != IoStatus::Ok) return s;
            continue;
        }
        return IoStatus::Error;
    }
    return IoStatus::Ok;
}

IoStatus Connection::fill(int timeoutMs) {
    if (fd_ < 0) return IoStatus::Error;
    // An empty buffer is reset to its start, so the read below gets the whole free space.
    if (begin_ == end_) begin_ = end_ = 0;
    if (end_ == buffer_.size()) {
        // A full buffer with nothing consumed cannot grow. Otherwise the unread bytes are moved to
        // the front to make room.
        if (begin_ == 0) return IoStatus::Error;  // full: the caller asked for too much
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    for (;;) {
        short wait = POLLIN;
        // Returns after one successful read; callers loop until they have what they need.
        const long n = readRaw(buffer_.data() + end_, buffer_.size() - end_, &wait);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            return IoStatus::Ok;
        }
        if (n == 0) return IoStatus::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::Error;
        const IoStatus s = waitFor(wait, timeoutMs);
        if (s != IoStatus::Ok) return s;
    }
}

IoStatus Connection::receiveSome(char* out, std::size_t capacity, std::size_t* received,
                                 int timeoutMs) {
    *received = 0;
    if (capacity == 0) return IoStatus::Ok;
    if (begin_ == end_) {
        // Nothing buffered: large reads go straight to the caller, saving a copy.
        if (capacity >= buffer_.size() / 2 && fd_ >= 0) {
            for (;;) {
                short wait = POLLIN;
                const long n = readRaw(out, capacity, &wait);
                if (n > 0) {
                    *received = static_cast<std::size_t>(n);
                    return IoStatus::Ok;
                }
                if (n == 0) return IoStatus::Closed;
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::Error;
                const IoStatus s = waitFor(wait, timeoutMs);
                if (s != IoStatus::Ok) return s;
            }
        }
        const IoStatus s = fill(timeoutMs);
        if (s != IoStatus::Ok) return s;
    }
    // The buffered bytes are handed out first; the request may be met only in part, and
    // receiveExact loops for the rest.
    const std::size_t n = std::min(capacity, end_ - begin_);
    std::memcpy(out, buffer_.data() + begin_, n);
    begin_ += n;
    *received = n;
    return IoStatus::Ok;
}

IoStatus Connection::receiveExact(char* out, std::size_t count, int timeoutMs) {
    while (count > 0) {
        std::size_t n = 0;
        const IoStatus s = receiveSome(out, count, &n, timeoutMs);
        if (s != IoStatus::Ok) return s;
        out += n;
        count -= n;
    }
    return IoStatus::Ok;
}

IoStatus Connection::readLine(std::string* line, std::size_t maxLength, int timeoutMs) {
    line->clear();
    for (;;) {
        for (std::size_t i = begin_; i < end_; ++i) {
            if (buffer_[i] == '\n') {
                line->append(buffer_.data() + begin_, i - begin_);
                begin_ = i + 1;
                // The LF is dropped, and a CR before it is stripped, so both CR LF and bare LF end
                // a line.
                if (!line->empty() && line->back() == '\r') line->pop_back();
                return line->size() > maxLength ? IoStatus::Error : IoStatus::Ok;
            }
        }
        line->append(buffer_.data() + begin_, end_ - begin_);
        begin_ = end_;
        // While no LF has been seen, maxLength + 1 bytes are allowed, since the last byte may be a
        // CR that is stripped later. With maxLength 8, "12345678\r" still waits for its LF.
        if (line->size() > maxLength + 1) return IoStatus::Error;
        const IoStatus s = fill(timeoutMs);
        if (s != IoStatus::Ok) return s;
    }
}

short Connection::tlsWait(int result) {
    // Maps OpenSSL's wish to poll events; 0 means a fatal error, whose error queue is cleared.
    switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_WANT_READ:
            return POLLIN;
        case SSL_ERROR_WANT_WRITE:
            return POLLOUT;
        default:
            ERR_clear_error();
            return 0;
    }
}

long Connection::readRaw(char* out, std::size_t capacity, short* waitEvents) {
    if (!ssl_) {
        *waitEvents = POLLIN;
        return static_cast<long>(::recv(fd_, out, capacity, 0));
    }
    ERR_clear_error();
    std::size_t n = 0;
    if (SSL_read_ex(ssl_, out, capacity, &n) == 1) return static_cast<long>(n);
    // A clean TLS close returns 0, just as recv does at end of stream.
    if (SSL_get_error(ssl_, 0) == SSL_ERROR_ZERO_RETURN) return 0;
    *waitEvents = tlsWait(0);
    // errno is EAGAIN when waiting can help and EIO otherwise, so callers treat TLS and plain
    // sockets alike.
    errno = *waitEvents ? EAGAIN : EIO;
    return -1;
}

long Connection::writeRaw(const char* data, std::size_t length, short* waitEvents) {
    if (!ssl_) {
        *waitEvents = POLLOUT;
        // MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE; it fails with an errno
        // instead.
        return static_cast<long>(::send(fd_, data, length, MSG_NOSIGNAL));
    }
    ERR_clear_error();
    std::size_t n = 0;
    if (SSL_write_ex(ssl_, data, length, &n) == 1) return static_cast<long>(n);
    *waitEvents = tlsWait(0);
    errno = *waitEvents ? EAGAIN : EIO;
    return -1;
}

IoStatus Connection::startTls(const std::string& host, const std::string& authorityFile,
                              int timeoutMs) {
    // Refused when the socket is already TLS or unread plain bytes are still buffered, since those
    // bytes would otherwise be mixed with the decrypted stream.
    if (fd_ < 0 || ssl_ || begin_ != end_) return IoStatus::Error;
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (!ctx_) return IoStatus::Error;
    // TLS 1.2 or newer, with the peer certificate checked against the system store and, when
    // given, the extra PEM file.
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx_);
    if (!authorityFile.empty() &&
        SSL_CTX_load_verify_locations(ctx_, authorityFile.c_str(), nullptr) != 1) {
        ERR_clear_error();
        return IoStatus::Error;
    }
    ssl_ = SSL_new(ctx_);
    if (!ssl_ || !wireline::attachSocket(ssl_, fd_)) return IoStatus::Error;
    // Partial writes let writeRaw return a count, as send does. A moving buffer is needed because
    // sendAll retries with an advanced pointer after a wait.
    SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    unsigned char address[16];
    // An IP literal is matched against the certificate's IP entries; a name is sent as SNI and
    // checked as the host name.
    if (inet_pton(AF_INET, host.c_str(), address) == 1 ||
        inet_pton(AF_INET6, host.c_str(), address) == 1) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_, host.c_str());
        SSL_set1_host(ssl_, host.c_str());
    }
    for (;;) {
        ERR_clear_error();
        const int r = SSL_connect(ssl_);
        if (r == 1) return IoStatus::Ok;
        const short wait = tlsWait(r);
        // A zero wait means the handshake failed for good, certificate rejection included.
        if (wait == 0) return IoStatus::Error;  // also an untrusted certificate
        const IoStatus s = waitFor(wait, timeoutMs);
        if (s != IoStatus::Ok) return s;
    }
}

// Gives the first IPv4 address found for host, in network byte order; returns false when there is
// none.
bool resolveIpv4(const std::string& host, uint32_t* addressNetworkOrder) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    *addressNetworkOrder = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(list);
    return true;
}

}  // namespace httpdownload
