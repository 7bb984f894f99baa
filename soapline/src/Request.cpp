/*
 * Sends one HTTP/1.0 GET or POST over a new IPv4 TCP connection and reads the answer until the
 * peer closes the connection. ParseURL splits the URL and GetHostAddress resolves the host.
 * Exchange then writes the request line, fixed headers, the caller's headers and an optional body
 * through sendPiece, which also keeps a copy of every byte sent. readHead reads up to the first
 * empty line and readBody reads the rest, and all three strings go into the HTTPRequest. Every
 * public sending method ends in Exchange; they differ only in the method, the body, and whether
 * the body is saved to a file.
 */
#include <soapline/GzipBody.h>
#include <soapline/Request.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace soapline {
namespace {

constexpr const char* kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
    "application/msword, application/vnd.ms-powerpoint, */*\r\n";
constexpr const char* kFormContentType = "Content-Type: application/x-www-form-urlencoded\r\n";
// Size of the stack buffer that readBody fills on each recv; it does not limit the length of the
// body.
constexpr std::size_t kBodyPiece = 511;

// Owns one IPv4 stream socket for a single Exchange, and the destructor closes it on every return
// path. Copying is deleted so the descriptor is closed once. If socket() fails, fd_ stays negative
// and Exchange checks for that.
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Sends one piece and keeps it in the copy of the request.
bool sendPiece(int fd, std::string& kept, const std::string& piece) {
    // The piece is appended before it is sent, so the copy holds it even when the send fails.
    kept += piece;
    return Request::SendString(fd, piece) == 0;
}

// Loops because send may accept fewer bytes than asked. EINTR retries; any other error or a zero
// return gives false. MSG_NOSIGNAL stops a closed peer from raising SIGPIPE, so the closed peer
// shows up as a failed send instead.
bool sendBytes(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Retries only on EINTR. It returns the byte count, 0 at end of stream, or -1 for any other error.
ssize_t receive(int fd, unsigned char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// The response head: bytes up to and including the first empty line.
void readHead(int fd, MemBuffer& head) {
    // Counts characters other than CR on the current line, so an LF with a count of zero marks the
    // empty line. For "HTTP/1.0 200 OK\r\n\r\n", the first LF sees 15 and resets the count, and
    // the second sees 0 and stops. If the stream ends first, head keeps whatever arrived.
    int lineChars = 0;
    unsigned char c;
    while (receive(fd, &c, 1) == 1) {
        Request::MemBufferAddByte(&head, c);
        if (c == '\n') {
            if (lineChars == 0) break;
            lineChars = 0;
        } else if (c != '\r') {
            ++lineChars;
        }
    }
}

// Content-Length is never consulted. The body ends only at end of stream or on an error, and bytes
// already received are kept.
void readBody(int fd, MemBuffer& body) {
    unsigned char piece[kBodyPiece];
    for (;;) {
        const ssize_t n = receive(fd, piece, sizeof piece);
        if (n <= 0) break;
        Request::MemBufferAddBuffer(&body, piece, static_cast<std::size_t>(n));
    }
}

// Copies exactly position bytes, embedded zeros included; a buffer that was never filled gives an
// empty string.
std::string text(const MemBuffer& b) {
    return b.buffer ? std::string(reinterpret_cast<const char*>(b.buffer.get()), b.position)
                    : std::string();
}

}  // namespace

// ':' is accepted so that host and port scan as one run. The cast keeps negative chars out of
// isalnum.
int Request::ValidHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':';
}

void Request::ParseURL(const std::string& url, std::string& scheme, std::string& host,
                       std::string& path, int& port) {
    scheme.clear();
    host.clear();
    path.clear();
    port = 80;
    std::string upper = url;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::size_t rest = 0;
    const std::size_t colon = upper.find(':');
    if (colon != std::string::npos) {
        scheme = upper.substr(0, colon);
        rest = colon + 1;
    } else {
        scheme = "HTTP";
    }
    if (upper.compare(rest, 2, "//") == 0) rest += 2;
    std::size_t end = rest;
    while (end < upper.size() && ValidHostChar(upper[end])) ++end;
    host = upper.substr(rest, end - rest);
    path = url.substr(end);
    const std::size_t portColon = host.find(':');
    if (portColon != std::string::npos) {
        // atoi yields 0 for non-digits or an empty port, which Exchange rejects as out of range.
        port = std::atoi(host.c_str() + portColon + 1);
        host.resize(portColon);
    }
}

// Returns the first IPv4 address in network byte order. 0 means failure, and an empty host returns
// 0 without a lookup.
std::uint32_t Request::GetHostAddress(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return 0;
    const auto address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return address;
}

int Request::SendString(int socket, const std::string& text) {
    return sendBytes(socket, reinterpret_cast<const unsigned char*>(text.data()), text.size()) ? 0
                                                                                               : 1;
}

int Request::Exchange(bool post, const std::string& url, const std::string& headers,
                      const unsigned char* body, std::size_t bodyLength,
                      const std::string* filePath, HTTPRequest* result) {
    std::string scheme, host, path;
    int port = 80;
    ParseURL(url, scheme, host, path, port);
    // Any scheme other than HTTP, HTTPS included, fails here with 1.
    if (scheme != "HTTP" || port <= 0 || port > 65535) return 1;

    const std::uint32_t address = GetHostAddress(host);
    Socket socket;
    // The socket is created before the address is checked; its destructor closes it on either
    // return.
    if (socket.fd() < 0 || address == 0) return 1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    peer.sin_addr.s_addr = address;
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) return 1;
    if (path.empty()) path = "/";

    // The whole request is kept, however long it is.
    std::string kept;
    const int fd = socket.fd();
    // The && chain stops at the first failed send. Content-Length is inserted only when a body
    // goes out, between User-Agent and Host.
    bool sent = sendPiece(fd, kept, post ? "POST " : "GET ") && sendPiece(fd, kept, path) &&
                sendPiece(fd, kept, " HTTP/1.0\r\n") && sendPiece(fd, kept, kAccept) &&
                sendPiece(fd, kept, "Accept-Language: en-us\r\n") &&
                sendPiece(fd, kept, "Accept-Encoding: gzip, deflate\r\n") &&
                sendPiece(fd, kept, "User-Agent: Mozilla/4.0\r\n");
    // A file download never sends a body, and a POST with no bytes gets no Content-Length.
    const bool withBody = body != nullptr && bodyLength > 0 && filePath == nullptr;
    if (sent && withBody)
        sent = sendPiece(fd, kept, "Content-Length: " + std::to_string(bodyLength) + "\r\n");
    sent = sent && sendPiece(fd, kept, "Host: ") && sendPiece(fd, kept, host) &&
           sendPiece(fd, kept, "\r\n");
    // Caller headers are sent verbatim, so each must already end in "\r\n"; the next line is the
    // blank line that ends the head.
    if (sent && !headers.empty()) sent = sendPiece(fd, kept, headers);
    sent = sent && sendPiece(fd, kept, "\r\n");
    if (sent && withBody) {
        kept.append(reinterpret_cast<const char*>(body), bodyLength);
        sent = sendBytes(fd, body, bodyLength);
    }
    // A peer that stops reading early may still answer; read what comes.

    MemBuffer head, received;
    MemBufferCreate(&head);
    MemBufferCreate(&received);
    // Reading runs whether or not every send succeeded. The return value depends only on the
    // checks before the request, connect and the file write.
    readHead(fd, head);
    readBody(fd, received);

    // The body is written undecoded to a truncated file. If opening or writing fails, the result
    // is returns 1 and result is left untouched.
    if (filePath) {
        std::ofstream file(*filePath, std::ios::binary | std::ios::trunc);
        if (!file) return 1;
        file.write(reinterpret_cast<const char*>(received.buffer.get()),
                   static_cast<std::streamsize>(received.position));
        if (!file) return 1;
    }
    // result must be non-null, and it is filled only on success.
    result->request = std::move(kept);
    result->header = text(head);
    result->body = text(received);
    result->bodyLength = received.position;
    return 0;
}

// The method follows the body pointer alone: a non-null body of length 0 gives a POST with no
// Content-Length.
int Request::SendHTTP(const std::string& url, const std::string& headers, const unsigned char* body,
                      std::size_t bodyLength, HTTPRequest* result) {
    return Exchange(body != nullptr, url, headers, body, bodyLength, nullptr, result);
}

int Request::SendHTTP2(bool post, const std::string& url, const std::string& headers,
                       const unsigned char* body, std::size_t bodyLength, HTTPRequest* result) {
    return Exchange(post, url, headers, body, bodyLength, nullptr, result);
}

// A GET whose raw body is saved to filePath; result still receives the head and body.
int Request::SendHTTPPC(const std::string& url, const std::string& headers,
                        const std::string& filePath, HTTPRequest* result) {
    return Exchange(false, url, headers, nullptr, 0, &filePath, result);
}

// For a POST, text is the form body and the form Content-Type is the only extra header. For a GET,
// text is sent as the extra headers. On success, text becomes the full request, header becomes the
// head and body becomes the decoded body. On failure, nothing changes.
bool Request::SendRequest(bool post, const std::string& url, std::string& text, std::string& header,
                          std::string& body) {
    HTTPRequest r;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const int rc = post ? SendHTTP2(true, url, kFormContentType, bytes, text.size(), &r)
                        : SendHTTP2(false, url, text, nullptr, 0, &r);
    if (rc != 0) return false;
    text = std::move(r.request);
    header = std::move(r.header);
    body = DecodeBody(r.body);
    return true;
}

// The parameters are reused as outputs. headers receives the request sent, data receives the
// response head, and data goes out as the body only for a POST.
bool Request::SendRequest2(bool post, const std::string& url, std::string& headers,
                           std::string& data, std::string& body) {
    HTTPRequest r;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (SendHTTP2(post, url, headers, post ? bytes : nullptr, post ? data.size() : 0, &r) != 0)
        return false;
    headers = std::move(r.request);
    data = std::move(r.header);
    body = DecodeBody(r.body);
    return true;
}

bool Request::GetPicture(const std::string& url, const std::string& referer,
                         const std::string& cookie, const std::string& filePath) {
    // Referer and Cookie are sent even when they are empty.
    const std::string headers = "Referer: " + referer + "\r\n" + "Cookie: " + cookie + "\r\n";
    HTTPRequest r;
    return SendHTTPPC(url, headers, filePath, &r) == 0;
}

}  // namespace soapline
