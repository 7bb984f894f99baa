/*
 * Puts a RelayRouter behind a UDP socket. start binds the socket and hands each IPv4 datagram it
 * receives to the router, whose replies go out through the same socket, and stop closes it. The
 * router and its endpoint table belong to Impl, so they outlive a stop and a later start.
 */
#include "mediarelay/MediaRelay.h"

#include <portpool/PortletICOP.h>

#include "mediarelay/RelayRouter.h"

namespace mediarelay {

struct MediaRelay::Impl {
    // The send function reaches the socket through `this`. Impl lives behind a unique_ptr in a
    // relay that cannot be copied, so that pointer stays valid.
    Impl(const CallAuthority& authority, std::string addr, uint16_t p)
        : address(std::move(addr)),
          requestedPort(p),
          router(authority, [this](const unsigned char* data, size_t size, const sockaddr_in& to) {
              socket->TBSendToCilent(data, static_cast<int>(size),
                                     reinterpret_cast<const sockaddr&>(to));
          }) {}

    static void onDatagram(const unsigned char* data, unsigned long length, sockaddr* from,
                           void* ctx) {
        // The router records endpoints as sockaddr_in, so other address families are dropped
        // without an answer.
        if (from == nullptr || from->sa_family != AF_INET) return;
        static_cast<Impl*>(ctx)->router.handle(data, length,
                                               *reinterpret_cast<const sockaddr_in*>(from));
    }

    std::string address;
    uint16_t requestedPort;
    RelayRouter router;
    std::unique_ptr<PortletICOP> socket;
};

MediaRelay::MediaRelay(const CallAuthority& authority, std::string address, uint16_t port)
    : impl_(std::make_unique<Impl>(authority, std::move(address), port)) {}

MediaRelay::~MediaRelay() {
    stop();
}

bool MediaRelay::start() {
    if (impl_->socket) return false;
    auto socket = std::make_unique<PortletICOP>();
    // The socket is stored before TBInitUDP, so the router's send function can find it once
    // datagrams arrive. On failure it is reset, which lets start be tried again, while a second
    // start on a running relay returns false.
    impl_->socket = std::move(socket);
    if (!impl_->socket->TBInitUDP(impl_->requestedPort, &Impl::onDatagram, impl_.get(),
                                  impl_->address.c_str())) {
        impl_->socket.reset();
        return false;
    }
    return true;
}

void MediaRelay::stop() {
    if (impl_->socket) {
        impl_->socket->Stop();
        impl_->socket.reset();
    }
}

uint16_t MediaRelay::port() const {
    return impl_->socket ? impl_->socket->boundPort() : 0;
}

}  // namespace mediarelay
