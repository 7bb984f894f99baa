#include "ServerProcess.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "zeviserver/EmbeddedServer.h"

namespace zevibench {

namespace {
void raiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

[[noreturn]] void runChild(int accounts, int ioThreads, int points, int portPipe, int controlPipe) {
    zeviserver::ServerOptions o;
    o.port = 0;
    o.fastPasswordHashing = true;
    o.ioThreads = ioThreads;
    zeviserver::EmbeddedServer server(o);
    for (int k = 0; k < accounts; ++k) {
        server.createAccount(std::to_string(100000 + k), ServerProcess::password(), "b");
        if (points != 0) server.setPoints(std::to_string(100000 + k), points);
    }
    for (int k = 0; k + 1 < accounts; k += 2) {
        server.addFriend(std::to_string(100000 + k), std::to_string(100001 + k), "");
        server.addFriend(std::to_string(100001 + k), std::to_string(100000 + k), "");
    }
    uint16_t port = 0;
    if (server.start()) port = server.port();
    (void)!write(portPipe, &port, sizeof port);
    char c;
    while (read(controlPipe, &c, 1) > 0) {
    }
    server.stop();
    _exit(0);
}
}  // namespace

ServerProcess::ServerProcess(int accounts, int ioThreads, int points) {
    raiseFileLimit();
    for (int k = 0; k < accounts; ++k) numbers_.push_back(std::to_string(100000 + k));
    int portPipe[2], controlPipe[2];
    if (pipe(portPipe) != 0 || pipe(controlPipe) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(portPipe[0]);
        close(controlPipe[1]);
        runChild(accounts, ioThreads, points, portPipe[1], controlPipe[0]);
    }
    close(portPipe[1]);
    close(controlPipe[0]);
    control_ = controlPipe[1];
    uint16_t port = 0;
    if (pid_ > 0 && read(portPipe[0], &port, sizeof port) == sizeof port) port_ = port;
    close(portPipe[0]);
}

ServerProcess::~ServerProcess() {
    if (control_ >= 0) close(control_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

double ServerProcess::cpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string field;
    double ticks = 0;
    // fields 14 and 15: user and system time in clock ticks
    for (int k = 1; k <= 15 && in >> field; ++k)
        if (k >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ServerProcess::residentKb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            in >> kb;
            return kb;
        }
        std::getline(in, key);
    }
    return 0;
}

}  // namespace zevibench
