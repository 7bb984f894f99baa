/*
 * Wraps the POSIX calls behind the socket helpers: a blocking IPv4 connect, two socket options, a
 * send loop and a close, each retrying only on EINTR.
 */
#include <wireline/Socket.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace wireline {

int connectIpv4(const char* address, int port) {
    // Only numeric dotted IPv4 addresses and ports 1 to 65535 are accepted; no name lookup takes
    // place, so a host name gives -1.
    if (address == nullptr || port <= 0 || port > 65535) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address, &addr.sin_addr) != 1) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        closeFd(fd);
        return -1;
    }
    return fd;
}

void disableNagle(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void enableKeepAlive(int fd) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL)
    // The system counts these in whole seconds; one second is the shortest
    // idle time and probe interval it takes.
    const int idleSeconds = 1;
    const int intervalSeconds = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
#endif
}

// A length of zero or less sends nothing and returns true.
bool sendAll(int fd, const unsigned char* data, int length) {
    int sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of SIGPIPE; after a partial send
        // the loop carries on from the new offset.
        const ssize_t n = ::send(fd, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<int>(n);
    }
    return true;
}

void closeFd(int fd) {
    // Negative descriptors, such as the -1 from a failed connect, are ignored.
    if (fd >= 0) ::close(fd);
}

}  // namespace wireline
