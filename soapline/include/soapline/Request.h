#pragma once
// A minimal blocking HTTP/1.0 client over a plain TCP socket. No state of its
// own: one object serves any number of requests one after the other.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace soapline {

// Growable byte buffer: starts at 10 bytes and doubles, always keeping room
// for a terminating zero behind the data.
struct MemBuffer {
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t position = 0;  // bytes held
    std::size_t size = 0;      // capacity
};

// The result of one exchange.
struct HTTPRequest {
    std::string request;  // everything sent: request line, headers, body
    std::string header;   // the response head up to and including its empty line
    std::string body;     // the bytes after the head
    std::size_t bodyLength = 0;
};

class Request {
public:
    // Scheme upper-cased ("HTTP" when the URL has none), host upper-cased,
    // path in the URL's own case, port 80 unless the host names one.
    static void ParseURL(const std::string& url, std::string& scheme, std::string& host,
                         std::string& path, int& port);
    static int ValidHostChar(char c);
    // First IPv4 address of the host in network order, 0 when it does not resolve.
    static std::uint32_t GetHostAddress(const std::string& host);
    // 0 when every byte was sent, 1 otherwise.
    static int SendString(int socket, const std::string& text);

    // Results: 0 success, 1 failure. POST when body bytes are given.
    int SendHTTP(const std::string& url, const std::string& headers, const unsigned char* body,
                 std::size_t bodyLength, HTTPRequest* result);
    int SendHTTP2(bool post, const std::string& url, const std::string& headers,
                  const unsigned char* body, std::size_t bodyLength, HTTPRequest* result);
    // Always GET; the body goes to the file (created or truncated).
    int SendHTTPPC(const std::string& url, const std::string& headers, const std::string& filePath,
                   HTTPRequest* result);

    // POST: `text` is the form body; GET: `text` is extra header text. On
    // success `text` holds the request as sent, `header` the response head and
    // `body` the decoded body.
    bool SendRequest(bool post, const std::string& url, std::string& text, std::string& header,
                     std::string& body);
    // On success `headers` holds the request as sent, `data` the response
    // head and `body` the decoded body.
    bool SendRequest2(bool post, const std::string& url, std::string& headers, std::string& data,
                      std::string& body);
    bool GetPicture(const std::string& url, const std::string& referer, const std::string& cookie,
                    const std::string& filePath);

    static void MemBufferCreate(MemBuffer* b);
    static void MemBufferGrow(MemBuffer* b);
    static void MemBufferAddByte(MemBuffer* b, unsigned char byte);
    static void MemBufferAddBuffer(MemBuffer* b, const unsigned char* bytes, std::size_t size);

private:
    int Exchange(bool post, const std::string& url, const std::string& headers,
                 const unsigned char* body, std::size_t bodyLength, const std::string* filePath,
                 HTTPRequest* result);
};

}  // namespace soapline
