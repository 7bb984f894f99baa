/*
 * Keeps the table of open applications, each an XClientOneNet filed under the name the server
 * accepted, and opens, finds and closes them. GetOneAppNet connects, over TLS if a policy is set,
 * sends the application request and waits. Only an accepted answer leaves the connection in the
 * table, where the receive routine has filed it. GetOneNetShareObject asks that connection for a
 * named object and returns its proxy, and CloseOneNet removes the entry and tears the connection
 * down. mutex_ guards the table and the TLS settings.
 */
#include <relaycore/XClientNetCtrl.h>

#include <memory>

XClientNetCtrl::XClientNetCtrl() = default;

XClientNetCtrl::~XClientNetCtrl() {
    std::lock_guard lock(mutex_);
    applications_.clear();
}

XClientOneNet* XClientNetCtrl::find(std::string_view application) {
    std::lock_guard lock(mutex_);
    const auto it = applications_.find(application);
    return it == applications_.end() ? nullptr : it->second;
}

bool XClientNetCtrl::GetOneAppNet(const char* address, unsigned int port,
                                  std::string_view application, XNetHandlerFunc onDisconnect,
                                  uintptr_t user) {
    // Limits are checked before any socket opens: the port must fit 16 bits and the name the
    // application field.
    if (application.size() > XClientOneNet::kMaxApplication || port > 65535) return false;
    auto connection = std::make_unique<XClientOneNet>(this);
    connection->disconnectHandler_ = onDisconnect;
    connection->disconnectUser_ = user;
    // The policy is copied under the lock so the connect, which may be slow, runs without holding
    // mutex_.
    std::optional<wireline::TlsPolicy> tls;
    {
        std::lock_guard lock(mutex_);
        tls = tls_;
    }
    NetHandle handle = nullptr;
    if (tls) {
        wireline::TlsOutcome outcome;
        // The connection is handed to the network layer as the user value OnNetReceive casts back.
        // The handshake outcome is kept for LastTlsOutcome even when the connect fails.
        handle = GetOneNetTls(address, static_cast<int>(port), *tls, connection.get(),
                              &XClientNetCtrl::OnNetReceive, &outcome);
        std::lock_guard lock(mutex_);
        lastTls_ = outcome;
    } else {
        handle = GetOneNet(address, static_cast<int>(port), connection.get(),
                           &XClientNetCtrl::OnNetReceive);
    }
    if (handle == nullptr) return false;
    connection->handle_ = handle;
    connection->application_ = std::string(application);

    // pending lives on this stack frame. WaitForAnswer removes it from the connection's table
    // before returning, so the receive routine cannot reach it afterwards.
    PendingRequest pending;
    pending.command = CBasePack::kGetOneApp;
    const bool sent = connection->SendRequest(
        [&](CBasePack& pack, unsigned char* out, int capacity, int& frame) {
            return pack.PackGetOneApp(out, capacity, frame, application);
        },
        &pending);
    if (!sent || !connection->WaitForAnswer(pending)) {
        CloseNet(handle);
        return false;  // the connection object goes with its threads
    }
    // The receive routine has filed the connection under the name the server
    // answered with; the table owns it from here on.
    connection.release();
    return true;
}

void XClientNetCtrl::SetTls(std::optional<wireline::TlsPolicy> policy) {
    std::lock_guard lock(mutex_);
    tls_ = std::move(policy);
}

wireline::TlsOutcome XClientNetCtrl::LastTlsOutcome() const {
    std::lock_guard lock(mutex_);
    return lastTls_;
}

XClientShareObject* XClientNetCtrl::GetOneNetShareObject(std::string_view application,
                                                         std::string_view object, bool objectFlag) {
    XClientOneNet* connection = find(application);
    if (connection == nullptr) return nullptr;
    XClientShareObject* proxy = connection->GetOneShareObject(object, objectFlag);
    if (proxy == nullptr) return nullptr;
    proxy->SetObjectFlag(objectFlag);

    PendingRequest pending;
    pending.command = CBasePack::kGetOneShareObject;
    pending.proxy = proxy;
    // The name sent is the one the connection was opened with, not the one the server answered
    // with.
    const std::string& appName = connection->application_;
    const bool sent = connection->SendRequest(
        [&](CBasePack& pack, unsigned char* out, int capacity, int& frame) {
            // The wire carries the negated object flag.
            return pack.PackGetOneShareObject(out, capacity, frame, appName, object, !objectFlag);
        },
        &pending);
    if (sent && connection->WaitForAnswer(pending)) return proxy;
    // On refusal, timeout or failed send, the proxy is removed from both name tables and destroyed
    // under the connection's lock.
    std::lock_guard lock(connection->tableMutex_);
    connection->destroyProxy(proxy);
    return nullptr;
}

bool XClientNetCtrl::CallShareObjectFunc(XClientShareObject* proxy, std::string_view function,
                                         const XVarArray& arguments, XVarArray* result) {
    return proxy != nullptr && proxy->ActOneFunc(function, arguments, result);
}

// Called from the receive routine. A later connection accepted under the same name replaces the
// earlier entry.
void XClientNetCtrl::AddOneNet(NetHandle, std::string_view application, XClientOneNet* connection) {
    std::lock_guard lock(mutex_);
    applications_.insert_or_assign(std::string(application), connection);
}

void XClientNetCtrl::CloseOneNet(std::string_view application) {
    XClientOneNet* connection = nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto it = applications_.find(application);
        if (it == applications_.end()) return;
        connection = it->second;
        // Erased before teardown so lookups from other threads no longer reach the connection.
        applications_.erase(it);
    }
    // Order matters: once the receive thread has ended nothing new is queued,
    // and once the delivery threads have ended no handler still holds a proxy,
    // so the proxies can go.
    CloseNet(connection->handle_);
    connection->handle_ = nullptr;
    connection->StopDelivery();
    connection->Clear();
    delete connection;
}
