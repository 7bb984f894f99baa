/*
 * Builds a TLS server context from the certificate chain and key files and keeps it as the current
 * one under a mutex. Each successful load replaces it, and a failed load leaves the old one in
 * place. Handshakes take a counted reference through acquire, either directly or through
 * switchContext, which followFrom installs as the servername callback of a context made elsewhere.
 * The free functions place the default certificate beside the database and make a new pair when
 * either file is missing.
 */
#include "TlsCredentials.h"

#include <openssl/err.h>
#include <sys/stat.h>
#include <wireline/Certificate.h>

#include <filesystem>

namespace zeviserver {

namespace {
// Takes only the oldest queued OpenSSL error and clears the rest, so a later failure is not
// reported with this one's leftovers.
std::string opensslError() {
    const unsigned long e = ERR_get_error();
    char text[256] = "unknown error";
    if (e != 0) ERR_error_string_n(e, text, sizeof text);
    ERR_clear_error();
    return text;
}
}  // namespace

TlsCredentials::TlsCredentials(std::string certificateFile, std::string keyFile)
    : certificateFile_(std::move(certificateFile)), keyFile_(std::move(keyFile)) {}

TlsCredentials::~TlsCredentials() {
    SSL_CTX_free(current_);
}

bool TlsCredentials::load(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) return fail("no TLS context: " + opensslError());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Idle connections give their record buffers back; no session tickets
    // (the clients do not resume) and no session cache to hold.
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE |
                              SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // The chain file may hold intermediate certificates after the leaf. Each early return frees
    // ctx, because nothing else holds a reference to it yet.
    if (SSL_CTX_use_certificate_chain_file(ctx, certificateFile_.c_str()) != 1) {
        SSL_CTX_free(ctx);
        return fail("cannot read the certificate " + certificateFile_ + ": " + opensslError());
    }
    // check_private_key makes a key that does not match the certificate fail here rather than at
    // the first handshake.
    if (SSL_CTX_use_PrivateKey_file(ctx, keyFile_.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
        SSL_CTX_free(ctx);
        return fail("cannot use the key " + keyFile_ + ": " + opensslError());
    }
    // The fingerprint is taken from the DER encoding of the leaf certificate. If encoding fails it
    // stays empty and the load still succeeds.
    std::string fingerprint;
    if (X509* cert = SSL_CTX_get0_certificate(ctx)) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(cert, &der);
        if (length > 0) fingerprint = wireline::fingerprintOfDer(der, static_cast<size_t>(length));
        OPENSSL_free(der);
    }
    // Only the swap holds the lock, since the context is built outside it. Freeing the old context
    // drops just this object's reference, so sessions that acquired it keep it alive until they
    // free theirs.
    std::lock_guard lock(mutex_);
    SSL_CTX_free(current_);
    current_ = ctx;
    fingerprint_ = fingerprint;
    return true;
}

SSL_CTX* TlsCredentials::acquire() const {
    std::lock_guard lock(mutex_);
    // The reference is counted under the lock, so a concurrent load cannot free the context
    // between reading current_ and taking the reference.
    if (current_) SSL_CTX_up_ref(current_);
    return current_;
}

std::string TlsCredentials::fingerprint() const {
    std::lock_guard lock(mutex_);
    return fingerprint_;
}

// This object must outlive the foreign context, because the callback reads it on each handshake.
void TlsCredentials::followFrom(SSL_CTX* foreign) {
    // Called for every handshake, whether or not the client names a host.
    SSL_CTX_set_tlsext_servername_callback(foreign, &TlsCredentials::switchContext);
    SSL_CTX_set_tlsext_servername_arg(foreign, this);
    SSL_CTX_set_mode(foreign, SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_min_proto_version(foreign, TLS1_2_VERSION);
}

int TlsCredentials::switchContext(SSL* ssl, int*, void* self) {
    SSL_CTX* ctx = static_cast<TlsCredentials*>(self)->acquire();
    // With nothing loaded, the handshake ends with a fatal alert rather than going on without a
    // certificate.
    if (!ctx) return SSL_TLSEXT_ERR_ALERT_FATAL;
    SSL_set_SSL_CTX(ssl, ctx);  // takes its own reference
    // Balances acquire; the reference the session now holds keeps the context alive.
    SSL_CTX_free(ctx);
    return SSL_TLSEXT_ERR_OK;
}

// For a database at data/zevi.db the files are data/server-cert.pem and data/server-key.pem. A
// bare file name has an empty parent, so they go in the current folder.
OwnCertificatePaths ownCertificatePaths(const std::string& databasePath) {
    auto folder = std::filesystem::path(databasePath).parent_path();
    if (folder.empty()) folder = ".";
    return {(folder / "server-cert.pem").string(), (folder / "server-key.pem").string()};
}

bool ensureOwnCertificate(const OwnCertificatePaths& paths, const std::string& address,
                          bool* created, std::string* error) {
    if (created) *created = false;
    std::error_code ec;
    // Only when both files exist is the pair kept. An error from exists counts as absent, and if
    // just one file is there a new pair is made.
    if (std::filesystem::exists(paths.certificateFile, ec) &&
        std::filesystem::exists(paths.keyFile, ec)) {
        // A key others can read is no secret any more: refuse it.
        struct stat st {};
        // 077 masks the group and other permission bits, so 0600 or 0400 passes and 0640 fails. If
        // stat itself fails, this check is skipped.
        if (::stat(paths.keyFile.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
            if (error)
                *error = "the key " + paths.keyFile + " is readable by others (chmod 600 it)";
            return false;
        }
        return true;
    }
    wireline::CertificateRequest request;
    request.commonName = "zevi-server";
    request.names = {"localhost", "127.0.0.1"};
    if (!address.empty() && address != "127.0.0.1" && address != "0.0.0.0" && address != "::")
        request.names.push_back(address);
    auto made = wireline::makeCertificate(request);
    if (!made) {
        if (error) *error = "cannot make a certificate";
        return false;
    }
    // The key is written first with owner-only access. If the certificate write then fails, the
    // certificate stays missing, so the next call makes a new pair.
    if (!wireline::writeTextFile(paths.keyFile, made->keyPem, 0600) ||
        !wireline::writeTextFile(paths.certificateFile, made->certificatePem, 0644)) {
        if (error) *error = "cannot write " + paths.keyFile + " or " + paths.certificateFile;
        return false;
    }
    if (created) *created = true;
    return true;
}

}  // namespace zeviserver
