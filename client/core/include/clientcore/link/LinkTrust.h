#pragma once
// How the link to the messaging server is secured: TLS or plain (setting
// server/tls), the port, and which server certificate is trusted. A
// certificate the system's store (or the operator's authority file,
// server/authorityFile) vouches for is trusted for the server's address;
// otherwise the fingerprint pinned ahead (server/fingerprint), else the one
// the user accepted for this address and port (kept in the data folder).

#include <clientcore/common/Settings.h>
#include <wireline/PinStore.h>
#include <wireline/TlsLink.h>

#include <QString>
#include <optional>

namespace clientcore {

class LinkTrust {
public:
    // pinFile: where accepted certificates are kept (empty: memory only).
    LinkTrust(const ClientSettings& settings, const QString& pinFile);

    bool tlsOn() const;
    QString address() const;
    quint16 port() const;  // server/tlsPort with TLS, else server/port
    // The handshake's policy; nullopt for plain TCP.
    std::optional<wireline::TlsPolicy> policy() const;
    // The fingerprint the next handshake must show when no authority vouches (or empty).
    QString pinned() const;
    // The user accepted this certificate for the current address and port.
    bool accept(const QString& fingerprint);

    // What the user is told when the link was refused (outcome of a TLS
    // attempt): what happened and that nothing was sent.
    QString explain(const wireline::TlsOutcome& outcome) const;

private:
    const ClientSettings& settings_;
    wireline::PinStore pins_;
};

}  // namespace clientcore
