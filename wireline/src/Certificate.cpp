/*
 * Makes P-256 key pairs with X.509 certificates, either self-signed or signed by a given issuer,
 * computes SHA-256 fingerprints of certificates, and reads and writes the small text files that
 * hold them. OpenSSL objects live in unique_ptrs with their matching free function, so every early
 * return releases them. PEM text is the only form that crosses the interface: readKey and
 * readCertificate convert it on the way in, and pemOf converts back on the way out. Fingerprints
 * come out as uppercase hex pairs joined by colons, the same form normalizeFingerprint makes from
 * looser input, so the two compare as plain strings.
 */
#include <wireline/Certificate.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace wireline {

namespace {

// Lets unique_ptr call an OpenSSL free function; the function is a template argument, so the
// deleter holds no state.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Runs write against a fresh memory BIO and returns what it collected. Empty when the BIO cannot
// be made, when write does not return 1, or when nothing was written; callers treat empty as
// failure.
std::string pemOf(const std::function<int(BIO*)>& write) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) return {};
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

// Parses the first private key in the PEM text, passing no password callback; null when no key can
// be read.
KeyPtr readKey(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

CertPtr readCertificate(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return CertPtr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// True when name parses as an IPv4 or IPv6 literal; it picks the IP: or DNS: form of a subject
// alternative name.
bool isAddress(const std::string& name) {
    ASN1_OCTET_STRING* a = a2i_IPADDRESS(name.c_str());
    if (!a) return false;
    ASN1_OCTET_STRING_free(a);
    return true;
}

// Adds one extension written in OpenSSL's config syntax. Issuer and subject are set in the context
// so that values such as hash and keyid:always can find the keys they refer to. X509_add_ext
// stores a copy, so the local extension is freed either way.
bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

}  // namespace

// Signs with the issuer's key when issuer is given, else with the freshly generated key
// (self-signed). The issuer's key and certificate must both parse before anything else happens,
// and any failed OpenSSL step gives nullopt.
std::optional<KeyAndCertificate> makeCertificate(const CertificateRequest& request,
                                                 const KeyAndCertificate* issuer) {
    KeyPtr key(EVP_EC_gen("P-256"));
    CertPtr cert(X509_new());
    if (!key || !cert) return std::nullopt;
    KeyPtr issuerKey;
    CertPtr issuerCert;
    if (issuer) {
        issuerKey = readKey(issuer->keyPem);
        issuerCert = readCertificate(issuer->certificatePem);
        if (!issuerKey || !issuerCert) return std::nullopt;
    }
    // Sixteen random bytes make the serial, so two certificates from the same issuer practically
    // never share one.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) return std::nullopt;
    serial[0] &= 0x7f;  // a positive number
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Version value 2 means X.509 v3, which the extensions below require.
    if (!serialSet || X509_set_version(cert.get(), 2) != 1) return std::nullopt;
    // A minute back, so that a peer whose clock is slightly behind accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    // Valid for request.days from now, widened to long before multiplying; for example, 365 days
    // gives 365 * 86400 = 31536000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long{request.days} * 86400);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(request.commonName.c_str()),
                               -1, -1, 0);
    // Self-signed: the issuer name is the subject just set. Otherwise it is the issuer
    // certificate's subject, which chain building matches against.
    X509_set_issuer_name(cert.get(), issuerCert ? X509_get_subject_name(issuerCert.get()) : name);
    if (X509_set_pubkey(cert.get(), key.get()) != 1) return std::nullopt;
    // The certificate whose keys the issuer-side extension values, such as the authority key
    // identifier, are read from.
    X509* signer = issuerCert ? issuerCert.get() : cert.get();
    std::string altNames;
    for (const std::string& n : request.names)
        altNames += (altNames.empty() ? "" : ",") + std::string(isAddress(n) ? "IP:" : "DNS:") + n;
    // Authorities may sign certificates and CRLs; leaf certificates may only make signatures and,
    // below, also get serverAuth. Both extensions are critical, so a verifier that cannot read
    // them rejects the certificate.
    bool ok = addExtension(cert.get(), signer, NID_basic_constraints,
                           request.authority ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
              addExtension(cert.get(), signer, NID_key_usage,
                           request.authority ? "critical,keyCertSign,cRLSign"
                                             : "critical,digitalSignature") &&
              addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // Only an issued certificate gets an authority key identifier, taken from the issuer's subject
    // key identifier.
    if (ok && issuerCert)
        ok = addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (ok && !request.authority)
        ok = addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    if (ok && !altNames.empty())
        ok = addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    if (!ok) return std::nullopt;
    // SHA-256 signature, made with the issuer's key if there is one, else with the new key.
    if (X509_sign(cert.get(), issuerKey ? issuerKey.get() : key.get(), EVP_sha256()) <= 0)
        return std::nullopt;
    KeyAndCertificate out;
    // No cipher is given, so the private key comes out as unencrypted PEM.
    out.keyPem = pemOf([&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    out.certificatePem = pemOf([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); });
    if (out.keyPem.empty() || out.certificatePem.empty()) return std::nullopt;
    return out;
}

// Renders the SHA-256 of the DER bytes as 32 uppercase hex pairs joined by colons (95 characters);
// for example, a digest starting 0xAB 0x01 gives "AB:01:...". Empty on null data, zero length or
// digest failure.
std::string fingerprintOfDer(const unsigned char* der, size_t length) {
    if (!der || length == 0) return {};
    unsigned char digest[SHA256_DIGEST_LENGTH];
    if (!EVP_Digest(der, length, digest, nullptr, EVP_sha256(), nullptr)) return {};
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : digest) {
        if (!out.empty()) out += ':';
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Takes the fingerprint of the first certificate in the PEM text over its i2d_X509 encoding, the
// same encoding connectTls hashes, so a pinned value compares equal to what a server presents.
// Empty if the text holds no certificate.
std::string fingerprintOfPem(const std::string& certificatePem) {
    CertPtr cert = readCertificate(certificatePem);
    if (!cert) return {};
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert.get(), &der);
    if (length <= 0) return {};
    std::string out = fingerprintOfDer(der, static_cast<size_t>(length));
    OPENSSL_free(der);
    return out;
}

// Accepts an optional SHA256 prefix followed by hex digits in any case, separated by colons or
// whitespace. Returns the canonical uppercase colon form, or empty on any other character or a
// digit count other than 64; for example, "sha256:ab cd ..." with 64 digits gives "AB:CD:...".
std::string normalizeFingerprint(const std::string& text) {
    std::string_view t(text);
    for (std::string_view prefix :
         {"SHA256 Fingerprint=", "sha256 Fingerprint=", "sha256:", "SHA256:", "sha256/", "SHA256/"})
        if (t.substr(0, prefix.size()) == prefix) t.remove_prefix(prefix.size());
    std::string digits;
    for (char c : t) {
        if (c == ':' || c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // 2 * 32 = 64 hex digits make one SHA-256 digest; input that is shorter or longer is refused,
    // not padded.
    if (digits.size() != 2 * SHA256_DIGEST_LENGTH) return {};
    std::string out;
    for (size_t k = 0; k < digits.size(); k += 2) {
        if (!out.empty()) out += ':';
        out.append(digits, k, 2);
    }
    return out;
}

// Reads the whole file as bytes, with binary mode keeping line endings as they are; nullopt only
// when the file cannot be opened.
std::optional<std::string> readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeTextFile(const std::string& path, const std::string& text, unsigned mode) {
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0) return false;
    ::fchmod(fd, static_cast<mode_t>(mode));  // whatever the umask left
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A failed or zero-length write ends the loop; the size check below then reports the
        // failure.
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool ok = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace wireline
