/*
 * Accepts TCP connections and tracks every live one, together with a count per peer address, in
 * maps guarded by mutex_. admit enforces the per-address and overall limits and hands each socket
 * to a Connection, and the Connection's forget callback removes it again. Once listen succeeds, an
 * accept loop and a repeating sweep of silent connections run on io_. A shared send budget posts
 * enforceBudget when it is exceeded, and that method closes the connections holding the most
 * queued bytes.
 */
#include "TcpServer.h"

#include <sys/resource.h>

#include <algorithm>

#include "Connection.h"
#include "SendBudget.h"
#include "TlsCredentials.h"

namespace zeviserver {

namespace {
// A positive configured value wins. Otherwise the descriptor soft limit minus the reserve is used,
// or half the soft limit when it is not above twice the reserve. An unlimited or unreadable limit
// gives 1 << 20.
size_t connectionLimit(int configured) {
    if (configured > 0) return static_cast<size_t>(configured);
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1u << 20;
    const auto reserve = static_cast<rlim_t>(TcpLimits::kReservedDescriptors);
    return limit.rlim_cur > 2 * reserve ? static_cast<size_t>(limit.rlim_cur - reserve)
                                        : static_cast<size_t>(limit.rlim_cur / 2);
}
}  // namespace

TcpServer::TcpServer(asio::io_context& io, Messenger& messenger, const TcpLimits& limits,
                     const TlsCredentials* tls)
    : io_(io),
      messenger_(messenger),
      tls_(tls),
      limits_(limits),
      maxConnections_(connectionLimit(limits.maxConnections)),
      acceptor_(io),
      sweepTimer_(io) {
    // The budget's callback only posts, so enforceBudget always runs later on an io thread and
    // never inside the code that reported the overflow.
    budget_ = std::make_unique<SendBudget>(
        limits.sendQueueBudgetBytes, [this] { asio::post(io_, [this] { enforceBudget(); }); });
}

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
    // Reads the port actually bound, which differs from the argument when port 0 asked for any
    // free one.
    port_ = acceptor_.local_endpoint().port();
    accept();
    sweep();
    return true;
}

void TcpServer::accept() {
    acceptor_.async_accept(io_, [this](std::error_code ec, asio::ip::tcp::socket socket) {
        // Aborting or closing the acceptor ends the loop.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (!ec) {
            admit(std::move(socket));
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

// Refuses (closes at once) a connection over the limit of its address, or
// over the overall limit when no connection waiting for its login can make room.
void TcpServer::admit(asio::ip::tcp::socket socket) {
    std::error_code ec;
    auto peer = socket.remote_endpoint(ec);
    if (ec) return;
    const uint64_t address = Connection::addressKey(peer.address());
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(mutex_);
        // A refused socket is closed when it goes out of scope.
        if (perAddress_[address] >= limits_.perAddress) return;
        // Over the overall limit, one idle connection still waiting for its login is closed to
        // make room, if one exists.
        if (connections_.size() >= maxConnections_ && !makeRoomLocked()) return;
        SSL_CTX* context = tls_ ? tls_->acquire() : nullptr;
        if (tls_ && !context) return;
        c = std::make_shared<Connection>(
            std::move(socket), messenger_, [this](Connection* c) { forget(c); }, budget_.get(),
            context);
        connections_[c.get()] = c;
        ++perAddress_[address];
    }
    // Started after the lock is released.
    c->start();
}

// Caller holds mutex_. Picks the least recently active evictable connection, with the lower serial
// breaking ties.
bool TcpServer::makeRoomLocked() {
    std::shared_ptr<Connection> oldest;
    for (auto& [p, c] : connections_) {
        if (c->closing() || !c->evictable()) continue;
        if (!oldest || std::pair(c->lastActivity(), c->serial()) <
                           std::pair(oldest->lastActivity(), oldest->serial()))
            oldest = c;
    }
    if (!oldest) return false;
    oldest->closeLink();
    return true;
}

void TcpServer::sweep() {
    if (limits_.silentTimeoutSeconds <= 0) return;
    const int64_t silenceMs = int64_t{limits_.silentTimeoutSeconds} * 1000;
    const int64_t loginWaitMs = int64_t{std::max(1, limits_.loginWaitSeconds)} * 1000;
    // A quarter of the shorter limit, clamped to 50..1000 ms: 60 s of silence with a 10 s login
    // wait gives 2500, clamped to 1000 ms.
    sweepTimer_.expires_after(std::chrono::milliseconds(
        std::clamp<int64_t>(std::min(silenceMs, loginWaitMs) / 4, 50, 1000)));
    sweepTimer_.async_wait([this, silenceMs, loginWaitMs](std::error_code ec) {
        if (ec) return;
        // Only connections silent longer than the shortest limit can be over
        // theirs: the others cost no look at the messenger (whose lock the
        // io threads need for every call).
        const int64_t now = Connection::nowMs();
        const int64_t shortest = std::min(silenceMs, loginWaitMs);
        std::vector<std::shared_ptr<Connection>> silent;
        {
            std::lock_guard lock(mutex_);
            for (auto& [p, c] : connections_)
                if (now - c->lastActivity() > shortest) silent.push_back(c);
        }
        for (auto& c : silent) {
            // The limit first: a login that ends meanwhile restarts the idle
            // time before its limit changes, so the activity read after the
            // limit is at least that recent.
            const int64_t limit = c->idleLimitMs(silenceMs, loginWaitMs);
            if (now - c->lastActivity() > limit) c->closeLink();
        }
        // Rescheduled after each pass; closeAll cancels the timer, which ends the chain through
        // the error check.
        sweep();
    });
}

// Over the budget of queued bytes: drops the connections holding the most
// until the rest fit.
void TcpServer::enforceBudget() {
    budget_->handled();
    std::vector<std::shared_ptr<Connection>> stalled;
    {
        std::lock_guard lock(mutex_);
        for (auto& [p, c] : connections_)
            if (c->heldBytes() > 0 && !c->closing()) stalled.push_back(c);
    }
    std::sort(stalled.begin(), stalled.end(),
              [](const auto& a, const auto& b) { return a->heldBytes() > b->heldBytes(); });
    int64_t total = 0;
    for (auto& c : stalled) total += c->heldBytes();
    // Largest first until the total fits: with a limit of 100 and 80, 50 and 30 held, dropping 80
    // leaves 80, and the loop stops.
    for (auto& c : stalled) {
        if (total <= budget_->limit()) break;
        total -= c->heldBytes();
        c->closeLink();
    }
}

void TcpServer::forget(Connection* c) {
    // Declared before the lock, so the Connection's last reference dies after mutex_ is released.
    std::shared_ptr<Connection> keep;  // destroyed after the lock
    std::lock_guard lock(mutex_);
    auto it = connections_.find(c);
    if (it == connections_.end()) return;
    keep = std::move(it->second);
    connections_.erase(it);
    auto count = perAddress_.find(keep->peerKey());
    // Entries are erased at zero, so perAddress_ holds only addresses with live connections.
    if (count != perAddress_.end() && --count->second <= 0) perAddress_.erase(count);
}

void TcpServer::closeAll() {
    // The acceptor and timer are touched only on io_. Connections are closed from a copy taken
    // under the lock, so closeLink runs without mutex_ held.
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
    // Raises the soft descriptor limit to the hard one; a failing setrlimit is ignored.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int64_t TcpServer::sendBudgetUsed() const {
    return budget_->total();
}

int64_t TcpServer::sendBudgetLimit() const {
    return budget_->limit();
}

}  // namespace zeviserver
