#pragma once
// TLS on one accepted connection, driven by readiness waits of its socket.
// The TLS state lives on the connection's strand: every call here and every
// completion runs there. OpenSSL reads and writes the socket itself, so an
// idle session holds no record buffers of its own (they are released).

#include <openssl/ssl.h>

#include <asio.hpp>
#include <functional>
#include <system_error>

namespace zeviserver {

class TlsSession {
public:
    using Done = std::function<void(std::error_code, size_t)>;
    using Strand = asio::strand<asio::any_io_executor>;

    // Takes over the reference to ctx.
    TlsSession(asio::ip::tcp::socket& socket, Strand& strand, SSL_CTX* ctx);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    bool valid() const { return ssl_ != nullptr; }
    void handshake(Done done);
    // Reads what is there (at least one byte) into the buffer.
    void readSome(unsigned char* buffer, size_t capacity, Done done);
    // Writes the whole buffer, which stays valid until done.
    void write(const unsigned char* data, size_t length, Done done);
    // Tells the peer the session ends, without waiting for it.
    void close();

private:
    enum class Step { Again, Wait, Failed };
    // Writes from `written` on; done gets the whole count.
    void writeFrom(const unsigned char* data, size_t length, size_t written, Done done);
    // What to do after an unsuccessful call: wait for the socket (done later
    // calls retry) or give up.
    Step after(int result, std::function<void()> retry, const Done& done);

    asio::ip::tcp::socket& socket_;
    Strand& strand_;
    SSL* ssl_ = nullptr;
    bool closed_ = false;
};

}  // namespace zeviserver
