/*
 * Builds, once, a BIO method that copies OpenSSL's socket BIO but writes with send(MSG_NOSIGNAL).
 * It attaches one BIO of that method to a TLS session for both reading and writing.
 */
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <wireline/TlsSocket.h>

#include <cerrno>

namespace wireline {

namespace {

// Retries on EINTR. An EAGAIN on a non-blocking socket sets the retry flag, so SSL_write reports
// WANT_WRITE instead of an error.
int sendNoSignal(BIO* bio, const char* data, int length) {
    int fd = -1;
    BIO_get_fd(bio, &fd);
    ssize_t n;
    do {
        n = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    BIO_clear_retry_flags(bio);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

// The system's socket method with the write replaced; made once.
const BIO_METHOD* socketMethod() {
    // A function-local static, so creation runs once even when the first callers arrive together;
    // if it fails, the null is kept and every attachSocket returns false.
    static BIO_METHOD* method = [] {
        const BIO_METHOD* plain = BIO_s_socket();
        BIO_METHOD* m =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                         "socket without SIGPIPE");
        if (!m) return m;
        BIO_meth_set_write(m, sendNoSignal);
        BIO_meth_set_read(m, BIO_meth_get_read(plain));
        BIO_meth_set_puts(m, BIO_meth_get_puts(plain));
        BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(plain));
        BIO_meth_set_create(m, BIO_meth_get_create(plain));
        BIO_meth_set_destroy(m, BIO_meth_get_destroy(plain));
        return m;
    }();
    return method;
}

}  // namespace

bool attachSocket(ssl_st* ssl, int fd) {
    const BIO_METHOD* method = socketMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio) return false;
    BIO_set_fd(bio, fd, BIO_NOCLOSE);
    SSL_set_bio(ssl, bio, bio);
    return true;
}

}  // namespace wireline
