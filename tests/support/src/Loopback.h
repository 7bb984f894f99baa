#pragma once
// Socket steps of the test peers; sending and closing are wireline's
// (wireline::sendAll, wireline::closeFd).

namespace testsupport::loopback {

// A listening TCP socket on 127.0.0.1 with a free port, or -1.
int listenOnFreePort(int& port);
// A pipe whose read end wakes a poll loop; false on failure.
bool makeWakePipe(int& readFd, int& writeFd);
void wake(int writeFd);

}  // namespace testsupport::loopback
