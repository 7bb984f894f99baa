#pragma once
// Runs the messaging server in a child process, so that the load generator
// and the server are measured apart (CPU and memory).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zevibench {

class ServerProcess {
public:
    // Forks a server with `accounts` accounts (numbers returned by numbers()),
    // paired as friends (2k, 2k+1), each with the given points (the level
    // the login reports). Call before any thread is started.
    // `realHashes`: the accounts' passwords are hashed with the interactive
    // limits (as in production) instead of the cheapest ones.
    explicit ServerProcess(int accounts, int ioThreads = 2, bool realHashes = false,
                           int points = 0);
    ~ServerProcess();  // stops the child

    bool ok() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    const std::vector<std::string>& numbers() const { return numbers_; }
    // Resident memory of the server process in kilobytes.
    long residentKb() const;
    // CPU time the server process has used, in seconds.
    double cpuSeconds() const;
    static const char* password() { return "bench"; }

private:
    pid_t pid_ = -1;
    int control_ = -1;  // closing it tells the child to stop
    uint16_t port_ = 0;
    std::vector<std::string> numbers_;
};

}  // namespace zevibench
