#pragma once
// Puts a TLS session on a socket whose writes never raise SIGPIPE: a peer
// that has gone makes a write fail (EPIPE) instead of ending the process.

struct ssl_st;

namespace wireline {

// Like SSL_set_fd; the descriptor stays the caller's to close.
bool attachSocket(ssl_st* ssl, int fd);

}  // namespace wireline
