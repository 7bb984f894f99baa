#pragma once
// What the receive thread and the senders of a connection read from and
// write to: the socket itself, or TLS on it.

#include <sys/types.h>

#include <memory>

namespace wireline {

class Stream {
public:
    static constexpr ssize_t kWouldBlock = -2;

    virtual ~Stream() = default;
    virtual int fd() const = 0;
    // Bytes received (>0), 0 at the end of the stream, -1 on an error,
    // kWouldBlock when nothing can be read yet. Called by the receive thread only.
    virtual ssize_t receive(unsigned char* buffer, size_t capacity) = 0;
    // True when bytes wait inside the stream that the socket no longer shows.
    virtual bool hasBuffered() = 0;
    // Sends every byte (callers take turns); false on any error.
    virtual bool sendAll(const unsigned char* data, int length) = 0;
};

std::unique_ptr<Stream> makePlainStream(int fd);

}  // namespace wireline
