#pragma once
// One client connection as the messenger logic sees it. The transport
// implements it; tests can stand in a recording fake.

#include <cstdint>

#include "Args.h"

namespace zeviserver {

class ClientLink {
public:
    virtual ~ClientLink() = default;
    // Queues the event for sending; never blocks on the peer. Called with the
    // messenger's lock held, so it should not make system calls.
    virtual void sendEvent(const char* event, const Args& args) = 0;
    // Sends what sendEvent queued; called without the messenger's lock.
    virtual void flushEvents() {}
    // Ends the connection at once (no further packets are sent).
    virtual void closeLink() = 0;
    // IPv4 address of the peer in host byte order; 0 when not IPv4.
    virtual uint32_t peerAddress() const = 0;
};

}  // namespace zeviserver
