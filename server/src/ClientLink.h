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
    // messenger's lock held, so it should not make system calls. False when
    // the event was not queued (the client did not subscribe to it, or the
    // link is closing).
    virtual bool sendEvent(const char* event, const Args& args) = 0;
    // Sends what sendEvent queued; called without the messenger's lock.
    virtual void flushEvents() {}
    // Ends the connection at once (no further packets are sent).
    virtual void closeLink() = 0;
    // IPv4 address of the peer in host byte order; 0 when not IPv4.
    virtual uint32_t peerAddress() const = 0;
    // Tells peer addresses apart (IPv6 ones too) for per-address limits.
    virtual uint64_t peerKey() const { return peerAddress(); }
    // Bytes queued for the peer since the link opened (including the last
    // sendEvent); no system call.
    virtual uint64_t queuedBytes() const = 0;
    // Bytes the peer's system has acknowledged so far: a prefix of what was
    // queued. May make a system call that does not wait (asked rarely).
    virtual uint64_t acknowledgedBytes() const = 0;
    // The client showed it is there (a call was answered, a login completed):
    // restarts the link's idle time.
    virtual void touch() {}
};

}  // namespace zeviserver
