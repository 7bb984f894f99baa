/*
 * Starts the messaging server in a forked child and talks to it through two pipes. The child
 * creates the accounts (numbers from 100000), pairs them as friends and writes its listening port
 * to one pipe, or 0 if the start failed. It then blocks reading the other pipe until the parent
 * closes its end, stops the server and exits. The parent reads the port in the constructor, closes
 * the control pipe and reaps the child in the destructor. The parent reads the child's CPU time
 * and memory from /proc.
 */
#include "ServerProcess.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "zeviserver/EmbeddedServer.h"
#include "zeviserver/Store.h"

namespace zevibench {

namespace {
// Lifts the soft limit on open descriptors to the hard limit so thousands of loopback sockets fit;
// it runs before fork, so the child inherits it too.
void raiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Accounts with real hashes take a processor-second or so each: made on
// every core, in a database file the server then opens.
std::string createHashedAccounts(int accounts) {
    std::string path = "/tmp/zevi-bench-" + std::to_string(getpid()) + ".db";
    zeviserver::Store store(path, false);
    std::vector<std::thread> threads;
    // hardware_concurrency may report 0, so at least one thread is used.
    const int n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes accounts t, t+n, t+2n, and so on, so each number is made exactly
            // once; with n=4 and 10 accounts, thread 1 makes 100001, 100005 and 100009.
            for (int k = t; k < accounts; k += n)
                store.createAccount(std::to_string(100000 + k), ServerProcess::password(), "b");
        });
    for (auto& t : threads) t.join();
    return path;
}

[[noreturn]] void runChild(int accounts, int ioThreads, bool realHashes, int points, int portPipe,
                           int controlPipe) {
    zeviserver::ServerOptions o;
    // Port 0 lets the system pick a free port; the one chosen goes back to the parent through
    // portPipe.
    o.port = 0;
    o.fastPasswordHashing = !realHashes;
    o.ioThreads = ioThreads;
    // every load client connects from 127.0.0.1
    o.connectionsPerAddress = 1 << 20;
    // For comparisons: ZEVI_BENCH_QUIET_LANES=0 runs the login queue without them.
    if (const char* lanes = std::getenv("ZEVI_BENCH_QUIET_LANES"))
        o.loginQuietLanes = std::atoi(lanes);
    // For short reproductions of the idle time-out: ZEVI_BENCH_SESSION_TIMEOUT=S.
    if (const char* timeout = std::getenv("ZEVI_BENCH_SESSION_TIMEOUT"))
        o.sessionTimeoutSeconds = std::atoi(timeout);
    if (realHashes) o.databasePath = createHashedAccounts(accounts);
    zeviserver::EmbeddedServer server(o);
    for (int k = 0; k < accounts; ++k) {
        // With real hashes the accounts already sit in the database file, so they are only created
        // here with the cheap hashing.
        if (!realHashes)
            server.createAccount(std::to_string(100000 + k), ServerProcess::password(), "b");
        if (points != 0) server.setPoints(std::to_string(100000 + k), points);
    }
    // An odd last account gets no friend: with 5 accounts, 100004 stays unpaired; each pair is
    // added in both directions.
    for (int k = 0; k + 1 < accounts; k += 2) {
        server.addFriend(std::to_string(100000 + k), std::to_string(100001 + k), "");
        server.addFriend(std::to_string(100001 + k), std::to_string(100000 + k), "");
    }
    uint16_t port = 0;
    if (server.start()) port = server.port();
    (void)!write(portPipe, &port, sizeof port);
    char c;
    // read returns 0 only once every write end is closed, so this blocks until the parent closes
    // control_ or ends; any bytes sent are ignored.
    while (read(controlPipe, &c, 1) > 0) {
    }
    server.stop();
    if (!o.databasePath.empty())
        for (const char* suffix : {"", "-wal", "-shm"}) unlink((o.databasePath + suffix).c_str());
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(0);
}
}  // namespace

ServerProcess::ServerProcess(int accounts, int ioThreads, bool realHashes, int points) {
    raiseFileLimit();
    for (int k = 0; k < accounts; ++k) numbers_.push_back(std::to_string(100000 + k));
    int portPipe[2], controlPipe[2];
    if (pipe(portPipe) != 0 || pipe(controlPipe) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(portPipe[0]);
        // The child must drop its copy of the control write end, or its read loop would never see
        // end of file.
        close(controlPipe[1]);
        runChild(accounts, ioThreads, realHashes, points, portPipe[1], controlPipe[0]);
    }
    close(portPipe[1]);
    close(controlPipe[0]);
    control_ = controlPipe[1];
    uint16_t port = 0;
    // The read blocks until the child has started the server; after a failed fork or pipe, port_
    // stays 0 and ok() is false.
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
    // Sum of user and system ticks over ticks per second: 250 ticks at 100 Hz gives 2.5 s.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ServerProcess::residentKb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    // Non-matching lines are skipped whole by getline; 0 comes back when VmRSS is absent or the
    // file cannot be read.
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
