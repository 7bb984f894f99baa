/*
 * Reads systemd's notification settings from the environment once at construction and sends each
 * state string as one datagram to the notify socket. send does nothing when the socket setting is
 * absent or unusable.
 */
#include "SystemdNotify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zeviserver {

SystemdNotify::SystemdNotify() {
    const char* path = std::getenv("NOTIFY_SOCKET");
    // Accepts only an absolute path or an abstract name that fits in sun_path; anything else
    // leaves notification off.
    if (path && (path[0] == '/' || path[0] == '@') &&
        std::strlen(path) < sizeof(sockaddr_un{}.sun_path))
        socketPath_ = path;
    const char* usec = std::getenv("WATCHDOG_USEC");
    const char* pid = std::getenv("WATCHDOG_PID");
    // The watchdog is this process's when no other process is named.
    bool ours = !pid || std::strtol(pid, nullptr, 10) == static_cast<long>(getpid());
    if (usec && ours) {
        char* end = nullptr;
        long long value = std::strtoll(usec, &end, 10);
        // Trailing characters or a nonpositive value disable the watchdog; 30000000 gives pings
        // every 15 seconds.
        if (end && *end == '\0' && value > 0) watchdog_ = std::chrono::microseconds(value / 2);
    }
}

bool SystemdNotify::send(const std::string& state) const {
    if (socketPath_.empty()) return false;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath_.data(), socketPath_.size());
    if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // abstract namespace
    // The address length covers only the path's bytes, with no terminator, as abstract names
    // require.
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath_.size());
    bool sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&address),
                         length) == static_cast<ssize_t>(state.size());
    ::close(fd);
    return sent;
}

}  // namespace zeviserver
