#include "TcpServer.h"

#include <sys/resource.h>

#include "Connection.h"

namespace zeviserver {

TcpServer::TcpServer(asio::io_context& io, Messenger& messenger, int silentTimeoutSeconds)
    : io_(io),
      messenger_(messenger),
      timeoutMs_(int64_t{silentTimeoutSeconds} * 1000),
      acceptor_(io),
      sweepTimer_(io) {}

TcpServer::~TcpServer() = default;

bool TcpServer::listen(const std::string& address, uint16_t port, std::string* error) {
    std::error_code ec;
    auto ip = asio::ip::make_address(address, ec);
    asio::ip::tcp::endpoint endpoint(ip, port);
    if (!ec) acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        if (error)
            *error =
                "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
        std::error_code ignored;
        acceptor_.close(ignored);
        return false;
    }
    port_ = acceptor_.local_endpoint().port();
    accept();
    sweep();
    return true;
}

void TcpServer::accept() {
    acceptor_.async_accept(io_, [this](std::error_code ec, asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (!ec) {
            auto c = std::make_shared<Connection>(std::move(socket), messenger_,
                                                  [this](Connection* c) { forget(c); });
            {
                std::lock_guard lock(mutex_);
                connections_[c.get()] = c;
            }
            c->start();
        }
        if (!ec) {
            accept();
            return;
        }
        // Out of descriptors and similar errors: try again a little later.
        auto retry = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(50));
        retry->async_wait([this, retry](std::error_code e) {
            if (!e && acceptor_.is_open()) accept();
        });
    });
}

void TcpServer::sweep() {
    if (timeoutMs_ <= 0) return;
    sweepTimer_.expires_after(
        std::chrono::milliseconds(std::min<int64_t>(1000, std::max<int64_t>(timeoutMs_ / 4, 50))));
    sweepTimer_.async_wait([this](std::error_code ec) {
        if (ec) return;
        std::vector<std::shared_ptr<Connection>> silent;
        const int64_t now = Connection::nowMs();
        {
            std::lock_guard lock(mutex_);
            for (auto& [p, c] : connections_)
                if (now - c->lastActivity() > timeoutMs_) silent.push_back(c);
        }
        for (auto& c : silent)
            if (!c->waitsForLogin()) c->closeLink();
        sweep();
    });
}

void TcpServer::forget(Connection* c) {
    std::shared_ptr<Connection> keep;  // destroyed after the lock
    std::lock_guard lock(mutex_);
    auto it = connections_.find(c);
    if (it == connections_.end()) return;
    keep = std::move(it->second);
    connections_.erase(it);
}

void TcpServer::closeAll() {
    asio::post(io_, [this] {
        std::error_code ec;
        acceptor_.close(ec);
        sweepTimer_.cancel();
    });
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard lock(mutex_);
        for (auto& [p, c] : connections_) all.push_back(c);
    }
    for (auto& c : all) c->closeLink();
}

size_t TcpServer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

void raiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace zeviserver
