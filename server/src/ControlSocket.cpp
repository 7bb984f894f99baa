/*
 * Serves the operator's control socket and its matching client call. `open` clears any old socket
 * file, binds with mode 0600, listens and starts the accept loop. Each accepted peer whose user ID
 * matches the server's gets a `ControlSession`, which reads one line, runs the handler and writes
 * back the answer; the connection closes once the session's last handler lets go of it. `request`
 * is the client side: it connects, sends one line, reads until the server closes, and turns any
 * failure into an "error ..." answer.
 */
#include "ControlSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace zeviserver {

namespace {
// The most one request line may take, newline included; a longer line makes the read fail and the
// session ends without an answer.
constexpr size_t kMaxLine = 8192;
constexpr size_t kMaxAnswer = size_t{64} << 20;  // a session list of a large server

// Each async handler holds a shared pointer to the session, so the session lives until its write
// finishes; when it is destroyed its socket closes, and that close is how the client knows the
// answer is complete.
struct ControlSession : std::enable_shared_from_this<ControlSession> {
    asio::local::stream_protocol::socket socket;
    asio::streambuf in{kMaxLine};
    std::string answer;
    ControlSocket::Handler& handler;
    ControlSession(asio::local::stream_protocol::socket s, ControlSocket::Handler& h)
        : socket(std::move(s)), handler(h) {}

    void run() {
        asio::async_read_until(socket, in, '\n',
                               [self = shared_from_this()](std::error_code ec, size_t n) {
                                   // On a read error, or a line over kMaxLine, the session ends
                                   // without an answer.
                                   if (ec) return;
                                   // `n` counts the bytes up to and including the newline, so `n -
                                   // 1` drops it from the line.
                                   std::string line(asio::buffers_begin(self->in.data()),
                                                    asio::buffers_begin(self->in.data()) + n - 1);
                                   self->answer = self->handler(line) + "\n";
                                   asio::async_write(self->socket, asio::buffer(self->answer),
                                                     [self](std::error_code, size_t) {});
                               });
    }
};

// Uses the Linux peer credentials of the socket. It is true only when the call succeeds and the
// peer's user ID equals this process's effective user ID.
bool sameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}
}  // namespace

ControlSocket::ControlSocket(asio::io_context& io, Handler handler)
    : acceptor_(io), retry_(io), handler_(std::move(handler)) {}

ControlSocket::~ControlSocket() {
    close();
}

bool ControlSocket::open(const std::string& path, std::string* error) {
    std::error_code ec;
    ::unlink(path.c_str());  // a socket left by a server that did not stop cleanly
    asio::local::stream_protocol::endpoint endpoint(path);
    acceptor_.open(endpoint.protocol(), ec);
    // Owner only, before anyone can connect.
    mode_t old = ::umask(0177);
    if (!ec) acceptor_.bind(endpoint, ec);
    ::umask(old);
    if (!ec && ::chmod(path.c_str(), 0600) != 0)
        ec = std::error_code(errno, std::generic_category());
    if (!ec) acceptor_.listen(8, ec);
    // On any failure the acceptor is closed. `path_` stays unset, so `close()` will not unlink
    // this path.
    if (ec) {
        if (error) *error = "cannot open control socket " + path + ": " + ec.message();
        std::error_code ignored;
        acceptor_.close(ignored);
        return false;
    }
    path_ = path;
    accept();
    return true;
}

// Can be called more than once. Only a path stored by a successful `open` is unlinked.
void ControlSocket::close() {
    std::error_code ec;
    if (acceptor_.is_open()) acceptor_.close(ec);
    retry_.cancel();
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

void ControlSocket::accept() {
    acceptor_.async_accept([this](std::error_code ec, asio::local::stream_protocol::socket socket) {
        // Closing the acceptor cancels the pending accept with operation_aborted, which ends the
        // loop.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (!ec) {
            // A peer of another user is not answered: its socket is dropped when this handler
            // returns.
            if (sameUser(socket.native_handle()))
                std::make_shared<ControlSession>(std::move(socket), handler_)->run();
            accept();
            return;
        }
        // Out of descriptors and similar errors: the waiting connection stays
        // in the backlog, so try again a little later instead of at once.
        retry_.expires_after(std::chrono::milliseconds(50));
        retry_.async_wait([this](std::error_code e) {
            if (!e && acceptor_.is_open()) accept();
        });
    });
}

// Blocks the caller on a private io_context and does not touch the server's io context.
std::string ControlSocket::request(const std::string& path, const std::string& line) {
    try {
        asio::io_context io;
        asio::local::stream_protocol::socket socket(io);
        socket.connect(asio::local::stream_protocol::endpoint(path));
        asio::write(socket, asio::buffer(line + "\n"));
        // The answer may have several lines; the server closes after it.
        asio::streambuf in(kMaxAnswer);
        std::error_code ec;
        asio::read(socket, in, ec);
        // End of file is the normal end, because the server closes after answering. Any other
        // error becomes an "error ..." answer through the catch below.
        if (ec && ec != asio::error::eof) throw std::system_error(ec);
        std::string answer(asio::buffers_begin(in.data()), asio::buffers_end(in.data()));
        // A complete answer ends in the newline that ControlSession appends; that newline is
        // removed before the answer is returned.
        if (answer.empty() || answer.back() != '\n') return "error no answer";
        answer.pop_back();
        return answer;
    } catch (const std::exception& e) {
        return std::string("error ") + e.what();
    }
}

}  // namespace zeviserver
