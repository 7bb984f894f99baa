#pragma once
// The server's certificate and key for its TLS listeners. Both listeners
// (the messaging port and HTTPS) take the current context for every new
// connection, so a reload takes effect for the next handshake while the
// connections already open keep theirs.

#include <openssl/ssl.h>

#include <mutex>
#include <string>

namespace zeviserver {

class TlsCredentials {
public:
    TlsCredentials(std::string certificateFile, std::string keyFile);
    ~TlsCredentials();
    TlsCredentials(const TlsCredentials&) = delete;
    TlsCredentials& operator=(const TlsCredentials&) = delete;

    // Reads the files again; on failure the previous certificate stays.
    bool load(std::string* error);
    // A new reference to the current context (SSL_CTX_free it), or null.
    SSL_CTX* acquire() const;
    std::string fingerprint() const;
    // Makes a context that another part created (the HTTPS server's) hand
    // each handshake over to the current one.
    void followFrom(SSL_CTX* foreign);

private:
    static int switchContext(SSL* ssl, int* alert, void* self);

    const std::string certificateFile_;
    const std::string keyFile_;
    mutable std::mutex mutex_;
    SSL_CTX* current_ = nullptr;
    std::string fingerprint_;
};

// The certificate the server uses when the operator names none: made on
// first use beside the database (the key readable by its owner only) and
// kept from then on. False (with the reason) when it cannot be made or read.
struct OwnCertificatePaths {
    std::string certificateFile;
    std::string keyFile;
};
OwnCertificatePaths ownCertificatePaths(const std::string& databasePath);
bool ensureOwnCertificate(const OwnCertificatePaths& paths, const std::string& address,
                          bool* created, std::string* error);

}  // namespace zeviserver
