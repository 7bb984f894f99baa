#pragma once
// The client's one connection to the messaging server: the application
// "game" on a server connection and the proxy of the share object
// "VUvovEV". A test may hand the session another implementation.

#include <varpack/XVarArray.h>
#include <wireline/TlsLink.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clientcore {

// The server events the connection subscribes to (protocol::event::kAll,
// protocol/Events.h); what each does is decided by the handlers registered in the session's
// EventTable.
const std::vector<std::string>& serverEventNames();

class ServerLink {
public:
    struct Endpoint {
        std::string address;
        uint16_t port = 0;
        std::string application;  // "game"
        std::string object;       // "VUvovEV"
        // TLS with this policy; nullopt: plain TCP.
        std::optional<wireline::TlsPolicy> tls;
    };
    // Runs on the connection's event thread, one event at a time.
    using EventHandler = std::function<void(const std::string& event, XVarArray& args)>;
    // Runs on the connection's receive thread when the connection is lost.
    using DisconnectHandler = std::function<void()>;

    virtual ~ServerLink() = default;

    // Opens the application and obtains the proxy, then registers the
    // result handler of "LoginKU" and a handler for every server event.
    // False (nothing kept) when no proxy could be obtained.
    virtual bool open(const Endpoint& endpoint, EventHandler onEvent,
                      DisconnectHandler onDisconnect) = 0;
    // Calls a server function on the proxy. With waitResult the call waits
    // for the server's result, at most timeoutMs (0 or less: the engine's
    // own ten seconds); false when none came in time or there is no proxy.
    virtual bool call(const std::string& name, const XVarArray& args, bool waitResult,
                      int timeoutMs) = 0;
    // Calls a server function and waits (at most timeoutMs) for its result,
    // copied into result. False when there is no proxy or no result came.
    virtual bool callForResult(const std::string& name, const XVarArray& args, XVarArray& result,
                               int timeoutMs) = 0;
    // Forgets the proxy and closes the application's connection.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // How the TLS handshake of the last open() went (verdict Unreachable
    // when the link is plain or no TLS was tried).
    virtual wireline::TlsOutcome tlsOutcome() const { return {}; }
};

// The connection through the share-object engine.
std::unique_ptr<ServerLink> makeEngineLink();

}  // namespace clientcore
