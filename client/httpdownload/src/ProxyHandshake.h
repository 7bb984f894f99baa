#pragma once
// The SOCKS 4, 4a and 5 connect requests sent over an open connection to the
// proxy. Each returns Ok when the proxy has connected through to host:port.

#include <cstdint>
#include <string>

#include "Connection.h"

namespace httpdownload {

enum class HandshakeResult {
    Ok,
    Retryable,  // connection trouble or the proxy refused this time
    Failed,     // the proxy offered no method we can use
};

struct ProxyCredentials {
    bool enabled = false;
    std::string user;  // also the SOCKS 4 user id
    std::string password;
};

HandshakeResult socks4Connect(Connection& c, const std::string& host, uint16_t port,
                              const ProxyCredentials& auth, bool allowHostName, int timeoutMs);
HandshakeResult socks5Connect(Connection& c, const std::string& host, uint16_t port,
                              const ProxyCredentials& auth, int timeoutMs);

}  // namespace httpdownload
