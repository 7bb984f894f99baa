#pragma once
// The same connection as GetOneNet, inside TLS (1.2 or 1.3).
//
// The handshake runs before GetOneNetTls returns; a server the policy does
// not trust is left at once, before a single byte of the caller's is sent.
// Trust, in this order:
//   - a certificate the trust anchors vouch for, for the server's name;
//   - else the certificate whose SHA-256 fingerprint is pinned.
// Anything else is refused; the outcome tells the caller why and carries the
// fingerprint, so that it can ask its user and pin it for the next attempt.

#include <wireline/Connection.h>

#include <string>

namespace wireline {

struct TlsPolicy {
    // The name the certificate must be for (a host name or an IP address);
    // empty: the address connected to.
    std::string serverName;
    // "AB:CD:..." (see normalizeFingerprint); empty: nothing pinned.
    std::string pinnedFingerprint;
    // Trust anchors: the system's store, and/or a PEM file of authorities
    // (an operator's own CA). Neither: only the pin counts.
    bool systemStore = true;
    std::string authorityFile;
    int handshakeTimeoutMs = 10000;
};

enum class TlsVerdict {
    Trusted,     // an anchor vouches for it
    Pinned,      // the pinned certificate
    Unknown,     // no anchor, nothing pinned: ask the user
    Changed,     // not the pinned certificate
    Failed,      // no TLS handshake (plain server, wrong port, protocol error)
    Unreachable  // no TCP connection
};

struct TlsOutcome {
    TlsVerdict verdict = TlsVerdict::Unreachable;
    std::string fingerprint;  // the server's certificate, once one was seen
    std::string detail;       // why the handshake or the verification failed
    std::string protocol;     // "TLSv1.3" once connected
};

// A short English sentence for logs and messages.
std::string describe(const TlsOutcome& outcome, const std::string& pinned = {});

}  // namespace wireline

// Connects, performs the handshake and checks the server against `policy`.
// Null (and `outcome` says why) when the connection is not trusted; the
// callback is then never called. Otherwise as GetOneNet; SendToNet and
// CloseNet work on the handle as on a plain one.
NetHandle GetOneNetTls(const char* address, int port, const wireline::TlsPolicy& policy, void* user,
                       NetRecvCallback callback, wireline::TlsOutcome* outcome);
