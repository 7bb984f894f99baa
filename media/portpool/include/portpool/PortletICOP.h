#pragma once
// The relay side's UDP socket: bound to exactly one port, a blocking receive
// thread that hands every datagram to a callback, and unserialised sends to
// client addresses.

#include <sys/socket.h>

#include <cstdint>
#include <memory>

namespace portpool {

// Called on the receive thread for each datagram. The data buffer is reused
// as soon as the callback returns.
using RecvCallback = void (*)(const unsigned char* data, unsigned long length, sockaddr* from,
                              void* context);

}  // namespace portpool

class PortletICOP {
public:
    static constexpr unsigned long kRecvBufferSize = 40980;

    PortletICOP();
    virtual ~PortletICOP();
    // The object owns its socket and receive thread, so it is not copyable.
    PortletICOP(const PortletICOP&) = delete;
    PortletICOP& operator=(const PortletICOP&) = delete;

    bool InitUDP(unsigned port, portpool::RecvCallback callback, void* context);
    // Binds exactly `port` (0: any free port) on `bindAddress` (dotted IPv4;
    // null or empty: the wildcard address) and starts the receive thread.
    bool TBInitUDP(unsigned port, portpool::RecvCallback callback, void* context,
                   const char* bindAddress = nullptr);

    bool SendToCilent(const unsigned char* data, int length, const sockaddr& to);
    bool TBSendToCilent(const unsigned char* data, int length, const sockaddr& to);

    // Starts `count` threads that have no work and end at once.
    void BeginAllWork(int count);

    // The bound port in host order, 0 before initialisation.
    uint16_t boundPort() const;

    // Closes the socket and joins the receive thread; the destructor does it too.
    void Stop();

    static unsigned TBRecvThread(void* object);
    void TBRecv();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
