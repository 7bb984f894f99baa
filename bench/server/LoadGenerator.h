#pragma once
// Load generator for the messaging server: many protocol clients on one Asio
// thread, each logged in to its own account, sending plain messages that
// carry their send time so the receiver can measure the delivery latency.

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zevibench {

// Sessions after a keep-alive round: `held` answered every keep-alive in
// time; `cut` lost their connection (closed by the server, or reset);
// `late` kept their connection but missed an answer within the interval.
struct SessionCount {
    size_t held = 0, cut = 0, late = 0;
    // For the cut ones: the median time between the session's last request
    // (or its login, if later) and the end of its connection: the server's
    // idle time-out shows here.
    double medianSilenceBeforeCutS = 0;
};

struct LoadStats {
    uint64_t delivered = 0;
    std::vector<int64_t> latenciesNs;  // sampled deliveries
};

class LoadGenerator {
public:
    LoadGenerator(uint16_t port, std::vector<std::string> numbers, std::string password);
    ~LoadGenerator();

    // Connects and logs every client in; false when not all made it in time
    // (or a connection ended before its login).
    // Clients already in send the keep-alive every `keepAliveEvery` while the
    // others wait, as the real client does (zero: they stay silent).
    bool loginAll(std::chrono::seconds limit,
                  std::chrono::milliseconds keepAliveEvery = std::chrono::milliseconds(0));
    // Pairs (2k, 2k+1) keep `window` messages each way in flight: every
    // delivery is answered by a new message back. Runs for `duration`.
    LoadStats pingPong(int window, std::chrono::milliseconds duration);
    // Sends `perSecond` messages in total, spread evenly, for `duration`;
    // deliveries are only counted.
    LoadStats paced(int perSecond, std::chrono::milliseconds duration);
    // Every client sends the keep-alive every `interval` for `duration`;
    // `held` counts the clients whose every keep-alive was answered with 1
    // before the next was due.
    SessionCount keepAlive(std::chrono::milliseconds interval, std::chrono::milliseconds duration);
    size_t size() const { return clients_.size(); }

    struct Client;

private:
    void runFor(std::chrono::milliseconds duration);

    asio::io_context io_;
    uint16_t port_;
    std::string password_;
    std::vector<std::unique_ptr<Client>> clients_;
    LoadStats stats_;
    bool echo_ = false;
};

}  // namespace zevibench
