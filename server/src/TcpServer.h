#pragma once
// Accepts client connections on one TCP address, serves them on a small pool
// of threads and closes sessions that stay silent too long (except those
// waiting for their login).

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

class TcpServer {
public:
    TcpServer(asio::io_context& io, Messenger& messenger, int silentTimeoutSeconds);
    ~TcpServer();

    bool listen(const std::string& address, uint16_t port, std::string* error);
    uint16_t port() const { return port_; }
    // Stops accepting and closes every connection (handlers run on the io threads).
    void closeAll();
    size_t connectionCount() const;

private:
    void accept();
    void sweep();
    void forget(Connection* c);

    asio::io_context& io_;
    Messenger& messenger_;
    const int64_t timeoutMs_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer sweepTimer_;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::unordered_map<Connection*, std::shared_ptr<Connection>> connections_;
};

// Raises the soft limit of open files to the hard limit (many clients).
void raiseFileLimit();

}  // namespace zeviserver
