#pragma once
// Socket steps of the test peers.

namespace testsupport::loopback {

// A listening TCP socket on 127.0.0.1 with a free port, or -1.
int listenOnFreePort(int& port);
// A pipe whose read end wakes a poll loop; false on failure.
bool makeWakePipe(int& readFd, int& writeFd);
void wake(int writeFd);
bool sendAll(int fd, const unsigned char* data, int length);
void closeFd(int fd);

}  // namespace testsupport::loopback
