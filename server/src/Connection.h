#pragma once
// One client's TCP connection: reads into the packet handler, writes queued
// packets in batches, and tells the messenger when it ends.

#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ClientLink.h"
#include "PacketHandler.h"
#include "TlsSession.h"

namespace zeviserver {

class Messenger;
class SendBudget;

class Connection : public ClientLink,
                   public PacketSink,
                   public std::enable_shared_from_this<Connection> {
public:
    using Closed = std::function<void(Connection*)>;

    // `budget` (may be null) counts the bytes this connection holds queued.
    // With `tls` (a context reference the connection takes over) the
    // connection speaks TLS: the handshake comes first, and every read and
    // write runs on the strand.
    Connection(asio::ip::tcp::socket socket, Messenger& messenger, Closed onClosed,
               SendBudget* budget = nullptr, SSL_CTX* tls = nullptr);
    ~Connection() override;

    void start();
    // Order of acceptance, among connections of this process.
    uint64_t serial() const { return serial_; }
    // Bytes waiting for the client that the system did not take at once
    // (what counts against the send budget).
    int64_t heldBytes() const { return held_.load(std::memory_order_relaxed); }
    // True once the connection is closing (nothing more is sent).
    bool closing() const;
    // Milliseconds of the steady clock when the last bytes arrived.
    int64_t lastActivity() const { return lastActivity_.load(std::memory_order_relaxed); }
    static int64_t nowMs();
    static uint64_t addressKey(const asio::ip::address& address);
    // How long this connection may stay silent, in milliseconds:
    // - while its login waits for the password check: without limit (the
    //   login queue answers it);
    // - after opening the share object and before its first call: `loginWait`.
    //   The client sends nothing while its user is in the login dialog, so
    //   only a generous limit tells a forgotten connection from a user;
    // - otherwise (logged in, refused, or never opened anything): `silence`.
    int64_t idleLimitMs(int64_t silence, int64_t loginWait);
    // No session to lose: it has called nothing yet (waiting for its login,
    // or never opened anything), or its login was refused.
    bool evictable();
    // Opened the share object and has not called anything yet.
    bool waitsForLogin() const { return handler_.objectOpened() && !handler_.calledAny(); }

    // ClientLink
    bool sendEvent(const char* event, const Args& args) override {
        return handler_.sendEvent(event, args);
    }
    void flushEvents() override;
    void closeLink() override;
    uint32_t peerAddress() const override { return peerAddress_; }
    uint64_t peerKey() const override { return peerKey_; }
    uint64_t queuedBytes() const override { return queuedTotal_.load(std::memory_order_relaxed); }
    uint64_t acknowledgedBytes() const override;
    void touch() override { lastActivity_.store(nowMs(), std::memory_order_relaxed); }

    // PacketSink
    void write(const unsigned char* data, size_t length) override;
    bool queue(const unsigned char* data, size_t length) override;

private:
    void read();
    void readDone(std::error_code ec, size_t n);
    void flush();
    void flushDone(std::error_code ec, size_t n);
    void sendPendingLocked();
    void shutdown();
    // Bytes start or stop counting against the budget (writeMutex_ held).
    void holdLocked(int64_t bytes);
    void releaseLocked(int64_t bytes);

    asio::ip::tcp::socket socket_;
    asio::strand<asio::any_io_executor> strand_;
    std::unique_ptr<TlsSession> tls_;  // null: plain TCP
    Messenger& messenger_;
    Closed onClosed_;
    PacketHandler handler_;
    uint32_t peerAddress_ = 0;
    uint64_t peerKey_ = 0;
    int fd_ = -1;  // the socket's descriptor, open while closed_ is false
    const uint64_t serial_;
    std::atomic<int64_t> lastActivity_;
    std::array<unsigned char, 16384> readBuffer_;

    mutable std::mutex writeMutex_;
    // Written only with writeMutex_ held (so plain stores, no locked
    // instructions per packet); the atomics let others read them without it.
    std::atomic<uint64_t> queuedTotal_{0};  // bytes accepted by queue()
    std::atomic<uint64_t> sentTotal_{0};    // bytes handed to the system
    // Bytes in pending_ and inflight_ that wait for the system: those queued
    // while a write is in flight and those the immediate send left over.
    // Bytes the immediate send takes at once never count.
    std::atomic<int64_t> held_{0};
    SendBudget* budget_;
    std::vector<unsigned char> pending_;   // guarded by writeMutex_
    std::vector<unsigned char> inflight_;  // owned by the write in progress
    bool writing_ = false;
    bool closed_ = false;
};

}  // namespace zeviserver
