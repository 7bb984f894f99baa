#pragma once
// A cpp-httplib server on 127.0.0.1 (a free port) running on its own thread,
// for tests that need a real HTTP peer (the includer links cpp-httplib).

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace testpeers {

class HttplibServer {
public:
    HttplibServer() = default;
    ~HttplibServer() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    // Call after registering the handlers.
    void start() {
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    httplib::Server server;

private:
    int port_ = 0;
    std::thread thread_;
};

}  // namespace testpeers
