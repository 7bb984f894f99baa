#pragma once
// Accepts client connections on one TCP address, serves them on a small pool
// of threads, closes connections that stay silent too long, and keeps the
// number of connections (in all and per peer address) and the memory of
// their send queues within limits.

#include <asio.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zeviserver {

class Connection;
class Messenger;
class SendBudget;
class TlsCredentials;

struct TcpLimits {
    int silentTimeoutSeconds = 90;
    int loginWaitSeconds = 1800;  // opened, no call yet (see Connection::idleLimitMs)
    int perAddress = 64;
    int maxConnections = 0;  // 0: the descriptor limit less kReservedDescriptors
    int64_t sendQueueBudgetBytes = int64_t{64} << 20;
    // Descriptors kept free for the database, the operator's socket and the
    // media relay when the connection count comes from the descriptor limit.
    static constexpr int kReservedDescriptors = 64;
};

class TcpServer {
public:
    // With `tls` every connection speaks TLS with its current certificate.
    // Each listener keeps its own limits and budget.
    TcpServer(asio::io_context& io, Messenger& messenger, const TcpLimits& limits,
              const TlsCredentials* tls = nullptr);
    ~TcpServer();

    bool listen(const std::string& address, uint16_t port, std::string* error);
    uint16_t port() const { return port_; }
    // Stops accepting and closes every connection (handlers run on the io threads).
    void closeAll();
    size_t connectionCount() const;
    // Bytes queued for clients now, and the budget for them.
    int64_t sendBudgetUsed() const;
    int64_t sendBudgetLimit() const;

private:
    void accept();
    void admit(asio::ip::tcp::socket socket);
    void sweep();
    void forget(Connection* c);
    // At the connection limit: closes the connection that has waited longest
    // for its login (or never opened anything). False when there is none.
    bool makeRoomLocked();
    void enforceBudget();

    asio::io_context& io_;
    Messenger& messenger_;
    const TlsCredentials* tls_;
    const TcpLimits limits_;
    size_t maxConnections_;
    std::unique_ptr<SendBudget> budget_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer sweepTimer_;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::unordered_map<Connection*, std::shared_ptr<Connection>> connections_;
    std::unordered_map<uint64_t, int> perAddress_;
};

// Raises the soft limit of open files to the hard limit (many clients).
void raiseFileLimit();

}  // namespace zeviserver
