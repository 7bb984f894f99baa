/*
 * Runs the OpenSSL server side of one connection directly on the socket's descriptor in
 * non-blocking mode. Each operation calls OpenSSL, and when it must wait, after() registers a
 * readiness wait whose completion re-enters the same operation on the strand. close only marks the
 * session and sends a close notice; the SSL object is freed in the destructor.
 */
#include "TlsSession.h"

#include <openssl/err.h>
#include <wireline/TlsSocket.h>

namespace zeviserver {

TlsSession::TlsSession(asio::ip::tcp::socket& socket, Strand& strand, SSL_CTX* ctx)
    : socket_(socket), strand_(strand) {
    // With no context ssl_ stays null and the socket is left as it was; every operation then
    // reports bad_descriptor.
    if (!ctx) return;
    ssl_ = SSL_new(ctx);
    SSL_CTX_free(ctx);  // the session holds its own reference
    if (ssl_ && !wireline::attachSocket(ssl_, static_cast<int>(socket_.native_handle()))) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    std::error_code ec;
    // Non-blocking mode is what lets OpenSSL return WANT_READ or WANT_WRITE instead of holding the
    // strand's thread.
    socket_.non_blocking(true, ec);
}

TlsSession::~TlsSession() {
    if (ssl_) SSL_free(ssl_);
}

// The retry closures capture this, so the session must outlive any pending wait. A clean close
// notice from the peer is reported as eof, and every other error as connection_aborted.
TlsSession::Step TlsSession::after(int result, std::function<void()> retry, const Done& done) {
    switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_WANT_READ:
            socket_.async_wait(asio::socket_base::wait_read,
                               asio::bind_executor(strand_, [retry, done](std::error_code ec) {
                                   if (ec) return done(ec, 0);
                                   retry();
                               }));
            return Step::Wait;
        case SSL_ERROR_WANT_WRITE:
            socket_.async_wait(asio::socket_base::wait_write,
                               asio::bind_executor(strand_, [retry, done](std::error_code ec) {
                                   if (ec) return done(ec, 0);
                                   retry();
                               }));
            return Step::Wait;
        case SSL_ERROR_ZERO_RETURN:
            ERR_clear_error();
            done(asio::error::eof, 0);
            return Step::Failed;
        default:
            ERR_clear_error();
            done(asio::error::connection_aborted, 0);
            return Step::Failed;
    }
}

void TlsSession::handshake(Done done) {
    if (!ssl_ || closed_) return done(asio::error::bad_descriptor, 0);
    ERR_clear_error();
    // Called again after each wait; OpenSSL resumes the handshake where it stopped.
    const int r = SSL_accept(ssl_);
    if (r == 1) return done({}, 0);
    after(
        r, [this, done] { handshake(done); }, done);
}

void TlsSession::readSome(unsigned char* buffer, size_t capacity, Done done) {
    if (!ssl_ || closed_) return done(asio::error::bad_descriptor, 0);
    ERR_clear_error();
    size_t n = 0;
    if (SSL_read_ex(ssl_, buffer, capacity, &n) == 1) {
        // Completed at once: handed on through the strand's queue, so that a
        // long run of buffered records does not nest calls.
        asio::post(strand_, [done, n] { done({}, n); });
        return;
    }
    // The result 0 is passed because after() asks SSL_get_error for the actual reason.
    after(
        0, [this, buffer, capacity, done] { readSome(buffer, capacity, done); }, done);
}

void TlsSession::write(const unsigned char* data, size_t length, Done done) {
    writeFrom(data, length, 0, std::move(done));
}

// Loops while SSL_write_ex succeeds, because one call may take only part of the buffer. For
// example, 10000 bytes taken as 4096 and then 5904 finish in one pass without a wait.
void TlsSession::writeFrom(const unsigned char* data, size_t length, size_t written, Done done) {
    for (;;) {
        if (!ssl_ || closed_) return done(asio::error::bad_descriptor, written);
        if (written == length) return done({}, written);
        ERR_clear_error();
        size_t n = 0;
        if (SSL_write_ex(ssl_, data + written, length - written, &n) == 1) {
            written += n;
            continue;
        }
        // The done given to after() ignores its count and reports written, so an error still tells
        // how many bytes went out.
        after(
            0, [this, data, length, written, done] { writeFrom(data, length, written, done); },
            [written, done](std::error_code ec, size_t) { done(ec, written); });
        return;
    }
}

void TlsSession::close() {
    if (!ssl_ || closed_) return;
    // Set before shutdown, so pending waits that retry afterwards fail with bad_descriptor.
    closed_ = true;
    // Only after a finished handshake, and without waiting for the answer.
    if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
    ERR_clear_error();
}

}  // namespace zeviserver
