#pragma once
// One TCP connection with deadlines on every operation and a 10240-byte
// receive buffer from which header lines and body pieces are taken.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

namespace httpdownload {

enum class IoStatus { Ok, TimedOut, Closed, Error };

class Connection {
public:
    static constexpr std::size_t kBufferSize = 10240;

    Connection() = default;
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Resolves host (any address family) and connects to the first address
    // that answers within timeoutMs.
    IoStatus connect(const std::string& host, uint16_t port, int timeoutMs);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // Starts TLS on the open connection (after any proxy handshake) and
    // checks the server's certificate for `host` against the system's store
    // and the authorities in `authorityFile` (if any). Error when the
    // handshake fails or the certificate is not trusted.
    IoStatus startTls(const std::string& host, const std::string& authorityFile, int timeoutMs);
    bool secure() const { return ssl_ != nullptr; }

    IoStatus sendAll(std::string_view bytes, int timeoutMs);
    // Up to `capacity` bytes: what is buffered first, else one read.
    IoStatus receiveSome(char* out, std::size_t capacity, std::size_t* received, int timeoutMs);
    IoStatus receiveExact(char* out, std::size_t count, int timeoutMs);
    // A line ending in LF (CR LF or LF), returned without its ending. Lines
    // longer than maxLength fail with Error.
    IoStatus readLine(std::string* line, std::size_t maxLength, int timeoutMs);

private:
    IoStatus fill(int timeoutMs);
    IoStatus waitFor(short events, int timeoutMs);
    // One read or write on the socket or through TLS: bytes moved (>0), 0 at
    // the end of the stream, -1 with errno (EAGAIN with *wantWrite telling
    // which readiness TLS waits for).
    long readRaw(char* out, std::size_t capacity, short* waitEvents);
    long writeRaw(const char* data, std::size_t length, short* waitEvents);
    // What TLS waits for after an unsuccessful call, or 0 on a real error.
    short tlsWait(int result);

    ssl_ctx_st* ctx_ = nullptr;
    ssl_st* ssl_ = nullptr;
    int fd_ = -1;
    std::array<char, kBufferSize> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// The IPv4 address of host in network order, if it has one.
bool resolveIpv4(const std::string& host, uint32_t* addressNetworkOrder);

}  // namespace httpdownload
