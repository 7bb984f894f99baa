#include "Connection.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "Messenger.h"
#include "SendBudget.h"

namespace zeviserver {

namespace {
// A client that stops reading gets no more than this queued before it is
// dropped, so one slow peer cannot grow the server's memory.
constexpr size_t kMaxPendingBytes = 8u << 20;
std::atomic<uint64_t> nextSerial{0};
}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, Messenger& messenger, Closed onClosed,
                       SendBudget* budget, SSL_CTX* tls)
    : socket_(std::move(socket)),
      strand_(asio::make_strand(socket_.get_executor())),
      tls_(tls ? std::make_unique<TlsSession>(socket_, strand_, tls) : nullptr),
      messenger_(messenger),
      onClosed_(std::move(onClosed)),
      handler_(messenger, *this, *this),
      serial_(nextSerial++),
      lastActivity_(nowMs()),
      budget_(budget) {
    fd_ = socket_.native_handle();
    std::error_code ec;
    auto peer = socket_.remote_endpoint(ec);
    if (!ec) peerKey_ = addressKey(peer.address());
    if (!ec && peer.address().is_v4()) peerAddress_ = peer.address().to_v4().to_uint();
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    // Connections waiting for a login are not timed out; the system's
    // keep-alive still ends those whose peer has gone.
    socket_.set_option(asio::socket_base::keep_alive(true), ec);
}

Connection::~Connection() = default;

uint64_t Connection::addressKey(const asio::ip::address& address) {
    if (address.is_v4()) return address.to_v4().to_uint();
    // IPv6: the address folded into 63 bits, marked apart from IPv4 keys.
    uint64_t key = 1469598103934665603ull;
    for (unsigned char b : address.to_v6().to_bytes()) key = (key ^ b) * 1099511628211ull;
    return key | (1ull << 63);
}

int64_t Connection::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t Connection::idleLimitMs(int64_t silence, int64_t loginWait) {
    if (waitsForLogin()) return loginWait;
    if (handler_.calledAny() && messenger_.loggingIn(this)) return INT64_MAX;
    return silence;
}

bool Connection::evictable() {
    return !handler_.calledAny() || (!messenger_.loggedIn(this) && !messenger_.loggingIn(this));
}

void Connection::start() {
    messenger_.connected(shared_from_this());
    if (!tls_) {
        asio::post(strand_, [self = shared_from_this()] { self->read(); });
        return;
    }
    // A handshake that never ends is the sweep's: the connection stays
    // silent and has called nothing.
    asio::post(strand_, [self = shared_from_this()] {
        self->tls_->handshake([self](std::error_code ec, size_t) {
            if (ec) return self->shutdown();
            self->read();
        });
    });
}

void Connection::read() {
    if (tls_) {
        tls_->readSome(
            readBuffer_.data(), readBuffer_.size(),
            [self = shared_from_this()](std::error_code ec, size_t n) { self->readDone(ec, n); });
        return;
    }
    socket_.async_read_some(
        asio::buffer(readBuffer_),
        asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, size_t n) {
            self->readDone(ec, n);
        }));
}

void Connection::readDone(std::error_code ec, size_t n) {
    if (ec || !socket_.is_open()) {
        shutdown();
        return;
    }
    lastActivity_.store(nowMs(), std::memory_order_relaxed);
    if (!handler_.feed(readBuffer_.data(), n)) {
        shutdown();
        return;
    }
    read();
}

bool Connection::queue(const unsigned char* data, size_t length) {
    std::lock_guard lock(writeMutex_);
    if (closed_) return false;
    if (pending_.size() + length > kMaxPendingBytes) {
        closed_ = true;
        asio::post(strand_, [self = shared_from_this()] { self->shutdown(); });
        return false;
    }
    pending_.insert(pending_.end(), data, data + length);
    queuedTotal_.store(queuedTotal_.load(std::memory_order_relaxed) + length,
                       std::memory_order_relaxed);
    // With a write in flight these wait for it; otherwise the flush that
    // follows sends them at once and counts only what the system leaves.
    if (writing_) holdLocked(static_cast<int64_t>(length));
    return true;
}

void Connection::holdLocked(int64_t bytes) {
    if (bytes <= 0) return;
    held_.store(held_.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    if (budget_) budget_->add(bytes);
}

void Connection::releaseLocked(int64_t bytes) {
    if (bytes <= 0) return;
    held_.store(held_.load(std::memory_order_relaxed) - bytes, std::memory_order_relaxed);
    if (budget_) budget_->remove(bytes);
}

bool Connection::closing() const {
    std::lock_guard lock(writeMutex_);
    return closed_;
}

// What was handed to the system minus what it still holds unacknowledged.
// Read in that order, a send in between can only make the answer smaller.
uint64_t Connection::acknowledgedBytes() const {
    std::lock_guard lock(writeMutex_);
    if (closed_) return 0;
    const uint64_t sent = sentTotal_.load(std::memory_order_relaxed);
    int unacknowledged = 0;
    if (::ioctl(fd_, SIOCOUTQ, &unacknowledged) != 0) return 0;
    return sent > static_cast<uint64_t>(unacknowledged) ? sent - unacknowledged : 0;
}

void Connection::write(const unsigned char* data, size_t length) {
    queue(data, length);
    flushEvents();
}

void Connection::flushEvents() {
    std::lock_guard lock(writeMutex_);
    sendPendingLocked();
}

// With nothing in flight, sends the queued bytes at once from this thread.
// The socket stays open while the write lock is held (shutdown marks it closed
// under the lock first), and a non-blocking send never waits for the peer;
// what the kernel does not take is left to an asynchronous write.
void Connection::sendPendingLocked() {
    if (closed_ || writing_ || pending_.empty()) return;
    if (tls_) {
        // The TLS state belongs to the strand: everything goes the asynchronous way.
        holdLocked(static_cast<int64_t>(pending_.size()));
        writing_ = true;
        asio::post(strand_, [self = shared_from_this()] { self->flush(); });
        return;
    }
    ssize_t sent = ::send(socket_.native_handle(), pending_.data(), pending_.size(),
                          MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0)
        sentTotal_.store(sentTotal_.load(std::memory_order_relaxed) + static_cast<uint64_t>(sent),
                         std::memory_order_relaxed);
    if (sent == static_cast<ssize_t>(pending_.size())) {
        pending_.clear();
        if (pending_.capacity() > 65536) pending_.shrink_to_fit();
        return;
    }
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        closed_ = true;
        asio::post(strand_, [self = shared_from_this()] { self->shutdown(); });
        return;
    }
    if (sent > 0) pending_.erase(pending_.begin(), pending_.begin() + sent);
    holdLocked(static_cast<int64_t>(pending_.size()));  // left to the asynchronous write
    writing_ = true;
    asio::post(strand_, [self = shared_from_this()] { self->flush(); });
}

void Connection::flush() {
    {
        std::lock_guard lock(writeMutex_);
        if (closed_ || pending_.empty()) {
            writing_ = false;
            return;
        }
        inflight_.swap(pending_);
        pending_.clear();
    }
    if (tls_) {
        tls_->write(
            inflight_.data(), inflight_.size(),
            [self = shared_from_this()](std::error_code ec, size_t n) { self->flushDone(ec, n); });
        return;
    }
    asio::async_write(
        socket_, asio::buffer(inflight_),
        asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, size_t n) {
            self->flushDone(ec, n);
        }));
}

void Connection::flushDone(std::error_code ec, size_t n) {
    {
        // Once closing, shutdown releases everything the connection held.
        std::lock_guard lock(writeMutex_);
        sentTotal_.store(sentTotal_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
        if (!closed_) releaseLocked(static_cast<int64_t>(n));
    }
    if (ec) {
        shutdown();
        return;
    }
    inflight_.clear();
    flush();
}

void Connection::closeLink() {
    {
        std::lock_guard lock(writeMutex_);
        closed_ = true;
    }
    asio::post(strand_, [self = shared_from_this()] { self->shutdown(); });
}

// Runs on the strand; ends the connection once.
void Connection::shutdown() {
    if (!socket_.is_open()) return;
    {
        // What is still queued is dropped with the connection.
        std::lock_guard lock(writeMutex_);
        closed_ = true;
        pending_.clear();
        pending_.shrink_to_fit();
        releaseLocked(held_.load());
    }
    // The session ends before the peer can see the close, so whoever learns
    // of it finds the account logged out.
    messenger_.disconnected(this);
    if (tls_) tls_->close();
    std::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    if (onClosed_) onClosed_(this);
}

}  // namespace zeviserver
