#pragma once
// Loopback peers for the downloader tests: a raw TCP server whose script
// talks to each connection byte by byte, and real proxy programs started
// with their own configuration in a temporary folder.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testpeers {

// Blocking helpers for a script's connection; false or empty once it closes.
std::string readHead(int fd);  // up to and including the empty line
std::string readBytes(int fd, std::size_t count);
std::string readUntilZero(int fd);  // without the zero byte
bool writeAll(int fd, const std::string& bytes);

// Accepts connections on 127.0.0.1 (a free port) one after another and runs
// the script on each; the connection is closed when the script returns.
class RawServer {
public:
    using Script = std::function<void(int fd, int connectionIndex)>;
    explicit RawServer(Script script);
    ~RawServer();
    uint16_t port() const { return port_; }
    int connections() const { return connections_; }

private:
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    Script script_;
    std::thread thread_;
};

// An answer with a body and any extra header lines (each ending in CR LF).
std::string httpAnswer(const std::string& status, const std::string& body,
                       const std::string& extraHeaders = "");

uint16_t freePort();

// A program started without a shell, stopped with SIGTERM when destroyed.
class ChildProgram {
public:
    ChildProgram(const std::string& program, const std::vector<std::string>& args);
    ~ChildProgram();
    bool running() const { return pid_ > 0; }
    // Waits until 127.0.0.1:port accepts a connection.
    bool waitForPort(uint16_t port, int timeoutMs) const;

private:
    pid_t pid_ = -1;
};

std::string findProgram(const std::string& name);  // empty when not installed

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace testpeers
