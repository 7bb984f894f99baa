#pragma once
// The client's UDP socket: bound to the first free port at or above a start
// port, with a receive thread that hands every datagram to a callback and a
// send operation serialised by a lock.

#include <sys/socket.h>

#include <memory>

namespace portlet {

// Called on the receive thread for each datagram. The data buffer is reused
// as soon as the callback returns; copy what you keep.
using RecvCallback = void (*)(const unsigned char* data, unsigned long length, sockaddr* from,
                              void* context);

}  // namespace portlet

class PortletSocket {
public:
    // The receive buffer size; a larger datagram is not delivered.
    static constexpr unsigned long kRecvBufferSize = 40980;

    PortletSocket();
    virtual ~PortletSocket();
    PortletSocket(const PortletSocket&) = delete;
    PortletSocket& operator=(const PortletSocket&) = delete;

    // Opens an IPv4 UDP socket on the wildcard address and binds the first free
    // port from `port` upward; `port` then holds the bound port. Starts the
    // receive thread. Call once per object.
    bool InitUDP(int& port, portlet::RecvCallback callback, void* context);

    // Sends one datagram; true when the network stack took it.
    bool SendBuffer(const unsigned char* data, unsigned long length, const sockaddr* to);

    // Receives one datagram into `buffer` (capacity in `length`); on success
    // `length` holds its size and `from` its sender. False when the receive
    // failed, the datagram did not fit, or the socket is being stopped.
    bool RecvRequest(unsigned char* buffer, unsigned long& length, sockaddr* from);

    // The receive thread's body; returns when the object is being destroyed.
    static unsigned RecvThread(void* socketObject);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
