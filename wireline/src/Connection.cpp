#include <wireline/Connection.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>

#include <wireline/Socket.h>
#include <wireline/TlsLink.h>

#include "Stream.h"
#include "TlsStream.h"

namespace wireline {

namespace {

class PlainStream : public Stream {
public:
    explicit PlainStream(int fd) : fd_(fd) {}
    ~PlainStream() override { closeFd(fd_); }
    int fd() const override { return fd_; }
    ssize_t receive(unsigned char* buffer, size_t capacity) override {
        ssize_t n;
        do {
            n = ::recv(fd_, buffer, capacity, 0);
        } while (n < 0 && errno == EINTR);
        return n < 0 ? -1 : n;
    }
    bool hasBuffered() override { return false; }
    bool sendAll(const unsigned char* data, int length) override {
        return wireline::sendAll(fd_, data, length);
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<Stream> makePlainStream(int fd) {
    return std::make_unique<PlainStream>(fd);
}

}  // namespace wireline

namespace {

// Everything the receive thread touches. The thread and the handle share it,
// so a CloseNet called from inside the callback (on the receive thread
// itself) can let go without pulling the descriptors from under the thread.
struct State {
    std::unique_ptr<wireline::Stream> stream;
    int wakeRead = -1;  // readable once CloseNet asks the thread to end
    int wakeWrite = -1;
    NetRecvCallback callback = nullptr;
    void* user = nullptr;
    NetHandle handle = nullptr;
    std::atomic<bool> closed{true};
    std::atomic<bool> stop{false};
    std::mutex sendMutex;
    std::mutex recvMutex;
    // Held by GetOneNet until the handle is complete, so that a callback that
    // closes the connection at once finds its thread object in place.
    std::mutex startGate;
    std::atomic<std::thread::id> threadId{};

    ~State() {
        wireline::closeFd(wakeRead);
        wireline::closeFd(wakeWrite);
    }

    void reportClosed() {
        closed = true;
        stop = false;
        if (callback) callback(handle, user, kNetClosed, nullptr, 0);
    }
};

constexpr int kPollMs = 500;

void receiveLoop(std::shared_ptr<State> s) {
    { std::lock_guard gate(s->startGate); }
    s->threadId = std::this_thread::get_id();
    unsigned char buffer[kMaxChunk];
    for (;;) {
        // Bytes the stream already holds (TLS) do not show on the socket.
        pollfd fds[2] = {{s->stream->fd(), POLLIN, 0}, {s->wakeRead, POLLIN, 0}};
        const int rc = s->stream->hasBuffered() ? 1 : ::poll(fds, 2, kPollMs);
        if (s->stop || (rc > 0 && fds[1].revents != 0)) return;  // CloseNet: no report
        if (rc < 0) {
            if (errno == EINTR) continue;
            s->reportClosed();
            return;
        }
        if (rc == 0 || (fds[0].revents == 0 && !s->stream->hasBuffered())) continue;
        ssize_t n;
        {
            std::lock_guard lock(s->recvMutex);
            n = s->stream->receive(buffer, sizeof buffer);
        }
        if (n == wireline::Stream::kWouldBlock) continue;
        if (n <= 0) {
            // End of stream or a receive error both end the connection.
            s->reportClosed();
            return;
        }
        if (s->callback) s->callback(s->handle, s->user, kNetData, buffer, static_cast<int>(n));
    }
}

}  // namespace

struct NetConnection {
    std::shared_ptr<State> state;
    std::thread thread;
};

namespace {

NetHandle startConnection(std::unique_ptr<wireline::Stream> stream, void* user,
                          NetRecvCallback callback) {
    const int fd = stream->fd();
    auto state = std::make_shared<State>();
    state->stream = std::move(stream);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;  // state closes fd
    state->wakeRead = pipeFds[0];
    state->wakeWrite = pipeFds[1];
    state->callback = callback;
    state->user = user;
    wireline::enableKeepAlive(fd);
    wireline::disableNagle(fd);

    auto* conn = new NetConnection{state, {}};
    state->handle = conn;
    state->closed = false;
    std::lock_guard gate(state->startGate);
    conn->thread = std::thread(receiveLoop, state);
    return conn;
}

}  // namespace

NetHandle GetOneNet(const char* address, int port, void* user, NetRecvCallback callback) {
    const int fd = wireline::connectIpv4(address, port);
    if (fd < 0) return nullptr;
    return startConnection(wireline::makePlainStream(fd), user, callback);
}

NetHandle GetOneNetTls(const char* address, int port, const wireline::TlsPolicy& policy, void* user,
                       NetRecvCallback callback, wireline::TlsOutcome* outcome) {
    wireline::TlsOutcome local;
    wireline::TlsOutcome& out = outcome ? *outcome : local;
    auto stream = wireline::connectTls(address, port, policy, out);
    if (!stream) return nullptr;
    return startConnection(std::move(stream), user, callback);
}

bool SendToNet(NetHandle handle, const unsigned char* data, int length) {
    if (handle == nullptr || data == nullptr || length <= 0) return false;
    State& s = *handle->state;
    std::lock_guard lock(s.sendMutex);
    return s.stream->sendAll(data, length);
}

bool CloseNet(NetHandle handle) {
    if (handle == nullptr) return true;
    State& s = *handle->state;
    s.stop = true;
    const unsigned char wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(s.wakeWrite, &wake, 1);
    if (handle->thread.joinable()) {
        if (s.threadId.load() == std::this_thread::get_id()) {
            handle->thread.detach();  // the thread ends once the callback returns
        } else {
            handle->thread.join();
        }
    }
    ::shutdown(s.stream->fd(), SHUT_RDWR);
    s.closed = true;
    delete handle;
    return true;
}
