/*
 * Loopback test peers for the downloader tests, all reached through 127.0.0.1. RawServer accepts
 * connections on a background thread and runs a script on each one in turn, using the byte-level
 * read and write helpers here. ChildProgram starts an external program with posix_spawn and can
 * poll until that program's port accepts connections. TempFolder gives each test its own folder,
 * which readFile and writeFile fill and read back. The server thread wakes every 50 ms to check
 * its stop flag, and each accepted socket gets a 5-second receive timeout, so neither a silent
 * client nor a stop request can block the thread for long.
 */
#include "TestServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

extern char** environ;

namespace testpeers {

// Reads one byte at a time so it never takes bytes past the blank line that ends the head; a body
// that follows stays in the socket for readBytes. It stops at 65536 bytes or when the socket
// closes or times out, and then returns what it has, without the terminator.
std::string readHead(int fd) {
    std::string head;
    char c;
    while (head.size() < 65536 && ::recv(fd, &c, 1, 0) == 1) {
        head.push_back(c);
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return head;
    }
    return head;
}

// recv may deliver fewer bytes than asked, so this loops until count bytes have arrived. A close,
// error or timeout before then returns an empty string, and the partial data is dropped; a count
// of 0 returns an empty string at once.
std::string readBytes(int fd, std::size_t count) {
    std::string out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::recv(fd, out.data() + got, count - got, 0);
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    return out;
}

// Reads at most 1024 bytes. The zero byte is consumed but not returned, so the next read starts
// after it.
std::string readUntilZero(int fd) {
    std::string out;
    char c;
    while (out.size() < 1024 && ::recv(fd, &c, 1, 0) == 1) {
        if (c == '\0') return out;
        out.push_back(c);
    }
    return out;
}

// MSG_NOSIGNAL turns a write to a peer that has already closed into a false result instead of a
// SIGPIPE that would end the test process.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

RawServer::RawServer(Script script) : script_(std::move(script)) {
    // The address is left with port 0, so bind lets the kernel choose a free port, and getsockname
    // then reads back which one it chose.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listenFd_, 16);
    socklen_t size = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    // The thread starts last, after port_ is known, and captures this; the destructor joins it
    // before any member goes away.
    thread_ = std::thread([this] {
        while (!stopping_) {
            pollfd p{listenFd_, POLLIN, 0};
            // The 50 ms poll timeout bounds how long the loop takes to notice stopping_; a timeout
            // or an error simply loops again.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            // The counter goes up before the script runs, so the first connection gets index 0 and
            // connections() already counts a connection whose script is still running.
            const int index = connections_++;
            script_(fd, index);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    });
}

// join waits for the current script to return. A script blocked in recv comes back within the
// 5-second receive timeout at most.
RawServer::~RawServer() {
    stopping_ = true;
    thread_.join();
    ::close(listenFd_);
}

// For example, status "200 OK" with body "abc" gives "HTTP/1.1 200 OK\r\nContent-Length:
// 3\r\nConnection: close\r\n\r\nabc", and any extra headers go just before the Connection line.
std::string httpAnswer(const std::string& status, const std::string& body,
                       const std::string& extraHeaders) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extraHeaders + "Connection: close\r\n\r\n" + body;
}

// Binds to port 0 so the kernel picks a port, reads back the port number, then closes the socket
// so another process can bind that number.
uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

// argv[0] is the program path itself. The char pointers point into all, which stays alive until
// posix_spawn returns. If the spawn fails, pid_ stays -1 and running() reports false.
ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
        pid_ = pid;
}

// The child gets SIGTERM and is then reaped with a blocking waitpid.
ChildProgram::~ChildProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

// Each round first checks that the child still runs (a non-zero waitpid with WNOHANG counts as
// gone), then tries one connect, and sleeps 50 ms through poll before the next round, until the
// deadline.
bool ChildProgram::waitForPort(uint16_t port, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) != 0) return false;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok) return true;
        ::poll(nullptr, 0, 50);
    }
    return false;
}

// The folders are searched in this fixed order, and the first executable file found wins.
std::string findProgram(const std::string& name) {
    for (const char* dir :
         {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// The process id and a random number both go into the name so that test processes running side by
// side get separate folders.
TempFolder::TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("httpdownload-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

// The error_code overload keeps the removal from throwing out of the destructor.
TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// Reads the whole file in binary mode, so the bytes come back unchanged.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opens in binary mode and replaces any existing content of the file with bytes.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace testpeers
