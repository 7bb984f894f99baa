/*
 * Decides how the client trusts the server link: whether TLS is on, which port to use, which
 * fingerprint is pinned, and what to tell the user when a check fails. Settings supply the
 * switches, and pins_ keeps the fingerprints accepted per address and port in the pin file.
 */
#include <clientcore/link/LinkTrust.h>
#include <wireline/Certificate.h>

namespace clientcore {

LinkTrust::LinkTrust(const ClientSettings& settings, const QString& pinFile)
    : settings_(settings), pins_(pinFile.toStdString()) {}

// TLS stays on for any value other than exactly "0", including an empty one.
bool LinkTrust::tlsOn() const {
    return settings_.value(QStringLiteral("server/tls")) != QLatin1String("0");
}

QString LinkTrust::address() const {
    return settings_.serverAddress();
}

quint16 LinkTrust::port() const {
    // With TLS the port comes from server/tlsPort, otherwise from the plain server port; either
    // way it is cut to 16 bits.
    return static_cast<quint16>(tlsOn() ? settings_.intValue(QStringLiteral("server/tlsPort"))
                                        : settings_.serverPort());
}

QString LinkTrust::pinned() const {
    // A fingerprint set in the settings wins over one pinned at runtime, and it is normalized
    // first.
    const QString ahead = settings_.value(QStringLiteral("server/fingerprint")).trimmed();
    if (!ahead.isEmpty())
        return QString::fromStdString(wireline::normalizeFingerprint(ahead.toStdString()));
    return QString::fromStdString(pins_.find(address().toStdString(), port()));
}

std::optional<wireline::TlsPolicy> LinkTrust::policy() const {
    if (!tlsOn()) return std::nullopt;
    wireline::TlsPolicy p;
    p.pinnedFingerprint = pinned().toStdString();
    p.authorityFile = settings_.value(QStringLiteral("server/authorityFile")).toStdString();
    // The system certificate store is used unless server/systemStore is "0".
    p.systemStore = settings_.value(QStringLiteral("server/systemStore")) != QLatin1String("0");
    return p;
}

// With TLS on, the pin is stored under the address and the TLS port.
bool LinkTrust::accept(const QString& fingerprint) {
    return pins_.pin(address().toStdString(), port(), fingerprint.toStdString());
}

QString LinkTrust::explain(const wireline::TlsOutcome& o) const {
    const QString where = address() + QLatin1Char(':') + QString::number(port());
    const QString now = QString::fromStdString(o.fingerprint);
    switch (o.verdict) {
        case wireline::TlsVerdict::Changed:
            return QStringLiteral(
                       "服务器 %1 的证书已更改,连接已中止,没有发送任何数据(包括密码)。\n"
                       "原证书 SHA-256: %2\n现证书 SHA-256: %3\n"
                       "如果服务器管理员没有更换证书,可能有人在截取连接。")
                .arg(where, pinned(), now);
        case wireline::TlsVerdict::Unknown:
            return QStringLiteral("服务器 %1 的证书未被信任,没有发送任何数据。\nSHA-256: %2")
                .arg(where, now);
        case wireline::TlsVerdict::Failed:
            return QStringLiteral("无法与服务器 %1 建立加密连接(%2),没有发送任何数据。")
                .arg(where, QString::fromStdString(o.detail));
        // These verdicts fall through to the generic connection-failure text.
        case wireline::TlsVerdict::Unreachable:
        case wireline::TlsVerdict::Trusted:
        case wireline::TlsVerdict::Pinned:
            break;
    }
    return QStringLiteral("与服务器物理连接失败");
}

}  // namespace clientcore
