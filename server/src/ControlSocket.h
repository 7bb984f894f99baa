#pragma once
// The operator's channel to a running server: a Unix socket that only the
// server's own user can reach (mode 0600, and the peer's user is checked).
// One line per request (see OperatorRequests); the answer starts with "ok"
// or "error <reason>" and may go on with further lines.

#include <asio.hpp>
#include <functional>
#include <string>

namespace zeviserver {

class ControlSocket {
public:
    // Runs one request line and returns the answer line.
    using Handler = std::function<std::string(const std::string& line)>;

    ControlSocket(asio::io_context& io, Handler handler);
    ~ControlSocket();
    bool open(const std::string& path, std::string* error);
    void close();

    // Client side: sends one request to the server at path; the answer, or
    // "error ..." when the server cannot be reached.
    static std::string request(const std::string& path, const std::string& line);

private:
    void accept();

    asio::local::stream_protocol::acceptor acceptor_;
    asio::steady_timer retry_;  // after an accept error (out of descriptors)
    Handler handler_;
    std::string path_;
};

}  // namespace zeviserver
