#pragma once
// Certificates and keys in PEM text: making a fresh key and certificate (a
// server's own, or a test's authority and what it signs), and the SHA-256
// fingerprint that users compare and pin.

#include <optional>
#include <string>
#include <vector>

namespace wireline {

struct KeyAndCertificate {
    std::string keyPem;
    std::string certificatePem;
};

struct CertificateRequest {
    std::string commonName = "zevi-server";
    // Host names and IP addresses the certificate is for (subjectAltName);
    // an entry that parses as an address is an address.
    std::vector<std::string> names;
    int days = 3650;
    bool authority = false;  // may sign other certificates
};

// A fresh EC P-256 key and a certificate for it: signed by `issuer` when
// given, else by the key itself. Nothing on failure.
std::optional<KeyAndCertificate> makeCertificate(const CertificateRequest& request,
                                                 const KeyAndCertificate* issuer = nullptr);

// "AB:CD:..." (32 bytes, upper-case hex) of a DER certificate, or of the
// first certificate of a PEM text; empty when it cannot be read.
std::string fingerprintOfDer(const unsigned char* der, size_t length);
std::string fingerprintOfPem(const std::string& certificatePem);

// A fingerprint as a user may type it (any case, with or without colons or
// spaces, optionally "sha256:" or "SHA256 Fingerprint=" before it) in the
// form above; empty when it is not 32 bytes of hex.
std::string normalizeFingerprint(const std::string& text);

// Reads and writes whole files; the write replaces the file atomically and
// gives it `mode` before anything is written into it.
std::optional<std::string> readTextFile(const std::string& path);
bool writeTextFile(const std::string& path, const std::string& text, unsigned mode);

}  // namespace wireline
