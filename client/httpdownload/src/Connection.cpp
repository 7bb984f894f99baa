#include "Connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace httpdownload {

IoStatus Connection::waitFor(short events, int timeoutMs) {
    pollfd p{fd_, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n > 0) return IoStatus::Ok;
        if (n == 0) return IoStatus::TimedOut;
        if (errno != EINTR) return IoStatus::Error;
    }
}

IoStatus Connection::connect(const std::string& host, uint16_t port, int timeoutMs) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list)
        return IoStatus::Error;
    IoStatus status = IoStatus::Error;
    for (addrinfo* a = list; a; a = a->ai_next) {
        fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd_ < 0) continue;
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) {
            status = IoStatus::Ok;
        } else if (errno == EINPROGRESS) {
            status = waitFor(POLLOUT, timeoutMs);
            if (status == IoStatus::Ok) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0) status = IoStatus::Error;
            }
        }
        if (status == IoStatus::Ok) break;
        close();
    }
    ::freeaddrinfo(list);
    return status;
}

void Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    begin_ = end_ = 0;
}

IoStatus Connection::sendAll(std::string_view bytes, int timeoutMs) {
    if (fd_ < 0) return IoStatus::Error;
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const IoStatus s = waitFor(POLLOUT, timeoutMs);
            if (s != IoStatus::Ok) return s;
            continue;
        }
        return IoStatus::Error;
    }
    return IoStatus::Ok;
}

IoStatus Connection::fill(int timeoutMs) {
    if (fd_ < 0) return IoStatus::Error;
    if (begin_ == end_) begin_ = end_ = 0;
    if (end_ == buffer_.size()) {
        if (begin_ == 0) return IoStatus::Error;  // full: the caller asked for too much
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            return IoStatus::Ok;
        }
        if (n == 0) return IoStatus::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::Error;
        const IoStatus s = waitFor(POLLIN, timeoutMs);
        if (s != IoStatus::Ok) return s;
    }
}

IoStatus Connection::receiveSome(char* out, std::size_t capacity, std::size_t* received,
                                 int timeoutMs) {
    *received = 0;
    if (capacity == 0) return IoStatus::Ok;
    if (begin_ == end_) {
        // Nothing buffered: large reads go straight to the caller, saving a copy.
        if (capacity >= buffer_.size() / 2 && fd_ >= 0) {
            for (;;) {
                const ssize_t n = ::recv(fd_, out, capacity, 0);
                if (n > 0) {
                    *received = static_cast<std::size_t>(n);
                    return IoStatus::Ok;
                }
                if (n == 0) return IoStatus::Closed;
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return IoStatus::Error;
                const IoStatus s = waitFor(POLLIN, timeoutMs);
                if (s != IoStatus::Ok) return s;
            }
        }
        const IoStatus s = fill(timeoutMs);
        if (s != IoStatus::Ok) return s;
    }
    const std::size_t n = std::min(capacity, end_ - begin_);
    std::memcpy(out, buffer_.data() + begin_, n);
    begin_ += n;
    *received = n;
    return IoStatus::Ok;
}

IoStatus Connection::receiveExact(char* out, std::size_t count, int timeoutMs) {
    while (count > 0) {
        std::size_t n = 0;
        const IoStatus s = receiveSome(out, count, &n, timeoutMs);
        if (s != IoStatus::Ok) return s;
        out += n;
        count -= n;
    }
    return IoStatus::Ok;
}

IoStatus Connection::readLine(std::string* line, std::size_t maxLength, int timeoutMs) {
    line->clear();
    for (;;) {
        for (std::size_t i = begin_; i < end_; ++i) {
            if (buffer_[i] == '\n') {
                line->append(buffer_.data() + begin_, i - begin_);
                begin_ = i + 1;
                if (!line->empty() && line->back() == '\r') line->pop_back();
                return line->size() > maxLength ? IoStatus::Error : IoStatus::Ok;
            }
        }
        line->append(buffer_.data() + begin_, end_ - begin_);
        begin_ = end_;
        if (line->size() > maxLength + 1) return IoStatus::Error;
        const IoStatus s = fill(timeoutMs);
        if (s != IoStatus::Ok) return s;
    }
}

bool resolveIpv4(const std::string& host, uint32_t* addressNetworkOrder) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    *addressNetworkOrder = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(list);
    return true;
}

}  // namespace httpdownload
