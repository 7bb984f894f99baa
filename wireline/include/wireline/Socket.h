#pragma once
// The few POSIX socket steps the connection needs, each with its error handling.

namespace wireline {

// A connected IPv4 TCP socket, or -1.
int connectIpv4(const char* address, int port);

// Switches keep-alive on with the shortest probe times the system accepts.
// Failures are ignored: the connection works without it.
void enableKeepAlive(int fd);

// Sends each buffer at once instead of holding small ones back for an ACK:
// every send is one whole request, and a request-answer round trip must not
// wait for the peer's delayed acknowledgement.
void disableNagle(int fd);

// Sends every byte, riding over interrupted calls; false on any error.
bool sendAll(int fd, const unsigned char* data, int length);

// Closes a descriptor, ignoring interrupted calls.
void closeFd(int fd);

}  // namespace wireline
