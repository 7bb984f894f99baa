/*
 * Socket helpers for the test peers: a loopback listener on a port the kernel picks, a
 * close-on-exec pipe, and a one-byte write to that pipe that wakes a poll loop watching its read
 * end.
 */
#include "Loopback.h"

#include <wireline/Socket.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport::loopback {

int listenOnFreePort(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and getsockname then reads back which one it
    // chose.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        wireline::closeFd(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

bool makeWakePipe(int& readFd, int& writeFd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readFd = fds[0];
    writeFd = fds[1];
    return true;
}

void wake(int writeFd) {
    const unsigned char byte = 1;
    // Only the pipe becoming readable matters, so the write's result is ignored.
    [[maybe_unused]] ssize_t ignored = ::write(writeFd, &byte, 1);
}

}  // namespace testsupport::loopback
