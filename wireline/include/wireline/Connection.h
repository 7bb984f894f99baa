#pragma once
// One outgoing TCP connection with its own receive thread.
//
// GetOneNet connects (blocking) and starts a thread that hands every received
// chunk of at most kMaxChunk bytes to the callback, in order, one at a time.
// When the peer closes or the connection fails the callback is called exactly
// once with code kNetClosed. CloseNet must be called once for every handle,
// also after that report, to free it; closing through CloseNet does not
// produce the report.

#include <cstdint>

struct NetConnection;
using NetHandle = NetConnection*;

// Callback codes.
inline constexpr int kNetData = 0;
inline constexpr int kNetClosed = -1;
// Largest chunk one callback carries.
inline constexpr int kMaxChunk = 2560;

// Called on the connection's receive thread. For kNetData, data holds length
// (1..kMaxChunk) bytes, valid only during the call; for kNetClosed data is
// null and length 0.
using NetRecvCallback = void (*)(NetHandle handle, void* user, int code, const unsigned char* data,
                                 int length);

// Connects to a dotted IPv4 address and a port in host order. Null when the
// connection cannot be made; the callback is then never called.
NetHandle GetOneNet(const char* address, int port, void* user, NetRecvCallback callback);

// Sends the whole buffer; true when every byte was sent. Any thread may call
// it; concurrent sends on one connection follow each other whole.
bool SendToNet(NetHandle handle, const unsigned char* data, int length);

// Ends the connection, waits for its receive thread and frees the handle.
// Always true.
bool CloseNet(NetHandle handle);
