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

namespace zeviserver {

class Messenger;

class Connection : public ClientLink,
                   public PacketSink,
                   public std::enable_shared_from_this<Connection> {
public:
    using Closed = std::function<void(Connection*)>;

    Connection(asio::ip::tcp::socket socket, Messenger& messenger, Closed onClosed);
    ~Connection() override;

    void start();
    // Milliseconds of the steady clock when the last bytes arrived.
    int64_t lastActivity() const { return lastActivity_.load(std::memory_order_relaxed); }
    static int64_t nowMs();
    // The client has opened the share object and not logged in yet: it cannot
    // send anything before its login (its user may take any time over the
    // login dialog), so silence says nothing about it.
    bool waitsForLogin();

    // ClientLink
    bool sendEvent(const char* event, const Args& args) override {
        return handler_.sendEvent(event, args);
    }
    void flushEvents() override;
    void closeLink() override;
    uint32_t peerAddress() const override { return peerAddress_; }
    uint64_t queuedBytes() const override { return queuedTotal_.load(); }
    uint64_t acknowledgedBytes() const override;
    void touch() override { lastActivity_.store(nowMs(), std::memory_order_relaxed); }

    // PacketSink
    void write(const unsigned char* data, size_t length) override;
    bool queue(const unsigned char* data, size_t length) override;

private:
    void read();
    void flush();
    void sendPendingLocked();
    void shutdown();

    asio::ip::tcp::socket socket_;
    asio::strand<asio::any_io_executor> strand_;
    Messenger& messenger_;
    Closed onClosed_;
    PacketHandler handler_;
    uint32_t peerAddress_ = 0;
    int fd_ = -1;  // the socket's descriptor, open while closed_ is false
    std::atomic<int64_t> lastActivity_;
    std::array<unsigned char, 16384> readBuffer_;

    mutable std::mutex writeMutex_;
    std::atomic<uint64_t> queuedTotal_{0};  // bytes accepted by queue()
    std::atomic<uint64_t> sentTotal_{0};    // bytes handed to the system
    std::vector<unsigned char> pending_;   // guarded by writeMutex_
    std::vector<unsigned char> inflight_;  // owned by the write in progress
    bool writing_ = false;
    bool closed_ = false;
};

}  // namespace zeviserver
