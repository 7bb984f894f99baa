/*
 * Implements the relay's UDP socket behind a pimpl: TBInitUDP binds one IPv4 UDP socket, records
 * the actual port and starts a thread that loops in TBRecv, handing each whole datagram to the
 * stored callback with its context. Sends go straight to sendto from any thread. Stop, also run by
 * the destructor, raises the stop flag, shuts the socket down to wake the receive, joins the
 * thread and only then closes the descriptor.
 */
#include "portpool/PortletICOP.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// Asked of the kernel as both receive and send buffer size; a refusal is ignored.
constexpr int kSocketBufferBytes = 512000;
}

struct PortletICOP::Impl {
    portpool::RecvCallback callback = nullptr;
    void* context = nullptr;
    int fd = -1;
    uint16_t port = 0;
    // Atomic because Stop sets it on another thread while TBRecv reads it.
    std::atomic<bool> stopping{false};
    std::thread thread;
};

PortletICOP::PortletICOP() : impl_(std::make_unique<Impl>()) {}

PortletICOP::~PortletICOP() {
    Stop();
}

void PortletICOP::Stop() {
    impl_->stopping = true;
    // Shutting the socket down ends the blocking receive; the thread sees the
    // stop flag and returns, and only then is the descriptor closed, so no
    // receive can land on a reused descriptor.
    if (impl_->fd >= 0) ::shutdown(impl_->fd, SHUT_RDWR);
    if (impl_->thread.joinable()) impl_->thread.join();
    if (impl_->fd >= 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
    }
}

bool PortletICOP::InitUDP(unsigned port, portpool::RecvCallback callback, void* context) {
    return TBInitUDP(port, callback, context);
}

bool PortletICOP::TBInitUDP(unsigned port, portpool::RecvCallback callback, void* context,
                            const char* bindAddress) {
    // A second init on an open object fails, so one object never owns two sockets or receive
    // threads.
    if (impl_->fd >= 0 || port > 65535) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bindAddress != nullptr && *bindAddress != '\0' &&
        ::inet_pton(AF_INET, bindAddress, &local.sin_addr) != 1) {
        return false;
    }
    impl_->callback = callback;
    impl_->context = context;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    // With port 0 the system picks the port; getsockname reads it back for boundPort.
    socklen_t len = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    impl_->port = ntohs(local.sin_port);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
    impl_->fd = fd;
    // Cleared so that an object that was stopped can be initialised again.
    impl_->stopping = false;
    impl_->thread = std::thread([this] { TBRecvThread(this); });
    return true;
}

bool PortletICOP::SendToCilent(const unsigned char* data, int length, const sockaddr& to) {
    return TBSendToCilent(data, length, to);
}

bool PortletICOP::TBSendToCilent(const unsigned char* data, int length, const sockaddr& to) {
    if (impl_->fd < 0 || length < 0 || (data == nullptr && length != 0)) return false;
    const ssize_t sent =
        ::sendto(impl_->fd, data, static_cast<size_t>(length), 0, &to, sizeof(sockaddr_in));
    return sent == length;
}

void PortletICOP::BeginAllWork(int count) {
    for (int i = 0; i < count; ++i) {
        try {
            // Each thread ends at once; a failure to start one is swallowed.
            std::thread([] {}).detach();
        } catch (...) {
        }
    }
}

uint16_t PortletICOP::boundPort() const {
    return impl_->port;
}

unsigned PortletICOP::TBRecvThread(void* object) {
    static_cast<PortletICOP*>(object)->TBRecv();
    return 0;
}

void PortletICOP::TBRecv() {
    std::vector<unsigned char> buffer(kRecvBufferSize);
    sockaddr_in from{};
    while (!impl_->stopping) {
        socklen_t fromLen = sizeof from;
        // MSG_TRUNC makes the result the datagram's full length even when it is larger than the
        // buffer, so the check below drops oversized datagrams instead of delivering them cut.
        const ssize_t got = ::recvfrom(impl_->fd, buffer.data(), buffer.size(), MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&from), &fromLen);
        // Once shutdown has woken the receive, whatever it returned is discarded instead of
        // delivered.
        if (impl_->stopping) break;
        if (got < 0 || static_cast<size_t>(got) > buffer.size()) continue;
        if (impl_->callback != nullptr) {
            impl_->callback(buffer.data(), static_cast<unsigned long>(got),
                            reinterpret_cast<sockaddr*>(&from), impl_->context);
        }
    }
}
