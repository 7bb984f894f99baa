/*
 * Implements PortletSocket with a POSIX UDP socket and a pipe used as a stop signal. InitUDP
 * binds, sizes the buffers, sets a send timeout and starts a receive thread that loops on
 * RecvRequest and hands each complete datagram to the callback. The destructor writes one byte to
 * the pipe, which wakes that thread's poll and ends its loop, then joins it before closing the
 * descriptors. Sends are serialised by sendLock.
 */
#include "portlet/PortletSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kSendTimeoutMs = 60000;
constexpr int kRecvBufferBytes = 32768;
constexpr int kSendBufferBytes = 65536;

}  // namespace

// The stop event of the design is a pipe: its read end becomes readable when
// the object is destroyed, which ends a pending receive so the thread can be
// joined before the memory goes.
struct PortletSocket::Impl {
    portlet::RecvCallback callback = nullptr;
    void* context = nullptr;
    int fd = -1;
    int stopPipe[2] = {-1, -1};
    std::mutex sendLock;
    std::thread thread;

    // A zero timeout makes this a check, not a wait; nothing reads the pipe, so once the stop byte
    // is written it stays readable.
    bool stopping() const {
        pollfd p{stopPipe[0], POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
};

PortletSocket::PortletSocket() : impl_(std::make_unique<Impl>()) {
    // With both ends -1, InitUDP refuses to start.
    if (::pipe(impl_->stopPipe) != 0) {
        impl_->stopPipe[0] = impl_->stopPipe[1] = -1;
    }
}

PortletSocket::~PortletSocket() {
    if (impl_->stopPipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] auto n = ::write(impl_->stopPipe[1], &b, 1);
    }
    if (impl_->thread.joinable()) impl_->thread.join();
    if (impl_->fd >= 0) ::close(impl_->fd);
    for (int end : impl_->stopPipe) {
        if (end >= 0) ::close(end);
    }
}

bool PortletSocket::InitUDP(int& port, portlet::RecvCallback callback, void* context) {
    // Refuses a second call and an object whose pipe failed.
    if (impl_->fd >= 0 || impl_->stopPipe[0] < 0) return false;
    impl_->callback = callback;
    impl_->context = context;
    impl_->fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (impl_->fd < 0) return false;

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Only "address in use" moves on to the next port; any other bind error
    // would repeat for every port, so it fails at once.
    for (;;) {
        // Running past 65535 without a free port fails; a start of 65535 that is in use gives up
        // after one try.
        if (port < 0 || port > 65535) {
            ::close(impl_->fd);
            impl_->fd = -1;
            return false;
        }
        local.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(impl_->fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) break;
        if (errno != EADDRINUSE && errno != EACCES) {
            ::close(impl_->fd);
            impl_->fd = -1;
            return false;
        }
        ++port;
    }
    // Binding port 0 lets the kernel choose; getsockname reports the real port back through the
    // reference.
    if (port == 0) {
        socklen_t len = sizeof local;
        if (::getsockname(impl_->fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
            port = ntohs(local.sin_port);
        }
    }
    ::setsockopt(impl_->fd, SOL_SOCKET, SO_RCVBUF, &kRecvBufferBytes, sizeof kRecvBufferBytes);
    ::setsockopt(impl_->fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
    timeval tv{kSendTimeoutMs / 1000, 0};
    ::setsockopt(impl_->fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    // Started last, after the callback, context and descriptor are set, since the thread reads all
    // three.
    impl_->thread = std::thread([this] { RecvThread(this); });
    return true;
}

bool PortletSocket::SendBuffer(const unsigned char* data, unsigned long length,
                               const sockaddr* to) {
    if (to == nullptr || (data == nullptr && length != 0)) return false;
    std::lock_guard lock(impl_->sendLock);
    if (impl_->fd < 0) return false;
    const ssize_t sent = ::sendto(impl_->fd, data, length, 0, to, sizeof(sockaddr_in));
    // A partial send counts as failure.
    return sent >= 0 && static_cast<unsigned long>(sent) == length;
}

bool PortletSocket::RecvRequest(unsigned char* buffer, unsigned long& length, sockaddr* from) {
    // The caller's full capacity is zeroed on every call, before any wait.
    std::memset(buffer, 0, length);
    pollfd fds[2] = {{impl_->fd, POLLIN, 0}, {impl_->stopPipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) <= 0) return false;
    // When both are ready the pipe wins, so nothing is delivered once stopping has begun.
    if (fds[1].revents != 0) return false;
    socklen_t fromLen = sizeof(sockaddr_in);
    // MSG_TRUNC makes the result the datagram's real size, so one that did
    // not fit is recognised and dropped instead of delivered cut short.
    const ssize_t got =
        ::recvfrom(impl_->fd, buffer, length, MSG_TRUNC | MSG_DONTWAIT, from, &fromLen);
    // With MSG_TRUNC a datagram above kRecvBufferSize reports its full size, e.g. 50000 against
    // 40980, and is dropped.
    if (got < 0 || static_cast<unsigned long>(got) > length) return false;
    length = static_cast<unsigned long>(got);
    return true;
}

unsigned PortletSocket::RecvThread(void* socketObject) {
    auto* self = static_cast<PortletSocket*>(socketObject);
    std::vector<unsigned char> buffer(kRecvBufferSize);
    sockaddr_in from{};
    // A failed receive just loops again; only the stop byte ends the loop.
    while (!self->impl_->stopping()) {
        unsigned long length = kRecvBufferSize;
        if (self->RecvRequest(buffer.data(), length, reinterpret_cast<sockaddr*>(&from)) &&
            self->impl_->callback != nullptr) {
            self->impl_->callback(buffer.data(), length, reinterpret_cast<sockaddr*>(&from),
                                  self->impl_->context);
        }
    }
    return 0;
}
