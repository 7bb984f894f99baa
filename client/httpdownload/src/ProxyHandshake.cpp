/*
 * Builds SOCKS 4/4a and SOCKS 5 connect requests byte by byte and exchanges them over a Connection
 * that is already connected to the proxy. Each exchange goes through sendAndRead, which sends one
 * message and reads a reply of fixed length, so any I/O trouble becomes Retryable. Failed comes
 * only from an unusable SOCKS 5 method choice or from a field too long for its one-byte length.
 */
#include "ProxyHandshake.h"

namespace httpdownload {
namespace {

// Port in network byte order, high byte first: 8080 becomes 0x1F, then 0x90.
void putPort(std::string& out, uint16_t port) {
    out.push_back(static_cast<char>(port >> 8));
    out.push_back(static_cast<char>(port & 0xff));
}

// The address is already in network order, so its four bytes are copied as they lie in memory.
void putAddress(std::string& out, uint32_t addressNetworkOrder) {
    const auto* b = reinterpret_cast<const unsigned char*>(&addressNetworkOrder);
    out.append(reinterpret_cast<const char*>(b), 4);
}

HandshakeResult sendAndRead(Connection& c, const std::string& request, char* reply,
                            std::size_t replySize, int timeoutMs) {
    if (c.sendAll(request, timeoutMs) != IoStatus::Ok) return HandshakeResult::Retryable;
    if (c.receiveExact(reply, replySize, timeoutMs) != IoStatus::Ok)
        return HandshakeResult::Retryable;
    return HandshakeResult::Ok;
}

}  // namespace

// Sends version 4, command 1 (connect), the port, the address and the user id ended by NUL; the
// password is never sent. When host has no IPv4 address and allowHostName is set (4a), the name
// follows the user id and the proxy resolves it; plain SOCKS 4 gives Retryable instead. The reply
// is 8 bytes long, and 90 in its second byte means the request was granted.
HandshakeResult socks4Connect(Connection& c, const std::string& host, uint16_t port,
                              const ProxyCredentials& auth, bool allowHostName, int timeoutMs) {
    uint32_t address = 0;
    const bool resolved = resolveIpv4(host, &address);
    if (!resolved && !allowHostName) return HandshakeResult::Retryable;
    std::string request{'\x04', '\x01'};
    putPort(request, port);
    if (resolved) {
        putAddress(request, address);
    } else {
        request.append({'\0', '\0', '\0', '\x01'});  // 0.0.0.1: the proxy resolves the name
    }
    request.append(auth.user);
    request.push_back('\0');
    if (!resolved) {
        request.append(host);
        request.push_back('\0');
    }
    char reply[8];
    if (const auto r = sendAndRead(c, request, reply, sizeof reply, timeoutMs);
        r != HandshakeResult::Ok)
        return r;
    return static_cast<unsigned char>(reply[1]) == 90 ? HandshakeResult::Ok
                                                      : HandshakeResult::Retryable;
}

HandshakeResult socks5Connect(Connection& c, const std::string& host, uint16_t port,
                              const ProxyCredentials& auth, int timeoutMs) {
    // Offers method 0 (no authentication), plus method 2 (user name and password) when credentials
    // are enabled.
    std::string offer = auth.enabled ? std::string{'\x05', '\x02', '\x00', '\x02'}
                                     : std::string{'\x05', '\x01', '\x00'};
    char choice[2];
    if (const auto r = sendAndRead(c, offer, choice, sizeof choice, timeoutMs);
        r != HandshakeResult::Ok)
        return r;
    const unsigned char method = static_cast<unsigned char>(choice[1]);
    // The proxy must answer with version 5 and one of the methods that was offered; anything else
    // is Failed.
    if (choice[0] != 5 || !(method == 0 || (method == 2 && auth.enabled)))
        return HandshakeResult::Failed;
    if (method == 2) {
        // User name and password are each sent with a one-byte length, hence the 255 limit; a
        // nonzero status means the proxy rejected them.
        if (auth.user.size() > 255 || auth.password.size() > 255) return HandshakeResult::Failed;
        std::string sub{'\x01'};
        sub.push_back(static_cast<char>(auth.user.size()));
        sub.append(auth.user);
        sub.push_back(static_cast<char>(auth.password.size()));
        sub.append(auth.password);
        char status[2];
        if (const auto r = sendAndRead(c, sub, status, sizeof status, timeoutMs);
            r != HandshakeResult::Ok)
            return r;
        if (status[1] != 0) return HandshakeResult::Retryable;
    }
    // Connect request: version 5, command 1, reserved 0, then either address type 1 with four IPv4
    // bytes or type 3 with a length-prefixed name for the proxy to resolve.
    std::string request{'\x05', '\x01', '\x00'};
    uint32_t address = 0;
    if (resolveIpv4(host, &address)) {
        request.push_back('\x01');
        putAddress(request, address);
    } else {
        if (host.size() > 255) return HandshakeResult::Failed;
        request.push_back('\x03');
        request.push_back(static_cast<char>(host.size()));
        request.append(host);
    }
    putPort(request, port);
    char head[4];
    if (const auto r = sendAndRead(c, request, head, sizeof head, timeoutMs);
        r != HandshakeResult::Ok)
        return r;
    if (head[0] != 5 || head[1] != 0) return HandshakeResult::Retryable;
    // The bound address and port are read and ignored.
    std::size_t rest = 0;
    // The reply head ends with the bound address type: 1 is IPv4, 4 is IPv6, and 3 is a name whose
    // length byte comes first. Each is followed by a two-byte port.
    switch (head[3]) {
        case 1:
            rest = 4 + 2;
            break;
        case 4:
            rest = 16 + 2;
            break;
        case 3: {
            char length = 0;
            if (c.receiveExact(&length, 1, timeoutMs) != IoStatus::Ok)
                return HandshakeResult::Retryable;
            rest = static_cast<unsigned char>(length) + 2u;
            break;
        }
        default:
            return HandshakeResult::Retryable;
    }
    // Large enough for the longest case, a 255-byte name plus its port (257 bytes).
    char skip[258];
    if (c.receiveExact(skip, rest, timeoutMs) != IoStatus::Ok) return HandshakeResult::Retryable;
    return HandshakeResult::Ok;
}

}  // namespace httpdownload
