/*
 * Exercises the HTTP client: URL splitting, the growable byte buffer, and requests that Request
 * and CHookWeb send to a loopback server. The fixture registers its handlers and then starts the
 * server. Some handlers copy the incoming request into `seen`, so a test can check what actually
 * arrived once the client call has returned. Each test builds its own Request or CHookWeb, so only
 * the server and `seen` are shared within a test.
 */
#include <soapline/CHookWeb.h>
#include <soapline/Request.h>

#include "SoapTestServer.h"

#include "GzipMember.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using soapline::CHookWeb;
using soapline::HTTPRequest;
using soapline::Request;

// Lets handlers build gzip members; the /gz handler joins two of them into one body.
std::string gzip(const std::string& data) {
    return soaptest::gzipMember(data);
}

TEST(ParseURL, SplitsSchemeHostPortAndPath) {
    // Scheme and host come back upper-cased while the path keeps its case. A missing scheme counts
    // as HTTP, and a missing port gives 80 whatever the scheme, as the ftp row shows. In the last
    // row the underscore ends the host, so the path is "_b/c" with no leading slash.
    const struct {
        std::string url, scheme, host, path;
        int port;
    } cases[] = {
        {"http://Host:8080/a/b", "HTTP", "HOST", "/a/b", 8080},
        {"www.example.test/Page?Q=1", "HTTP", "WWW.EXAMPLE.TEST", "/Page?Q=1", 80},
        {"http://host", "HTTP", "HOST", "", 80},
        {"ftp://host/x", "FTP", "HOST", "/x", 80},
        {"http:/host/x", "HTTP", "", "/host/x", 80},  // one slash is not skipped
        {"http://a_b/c", "HTTP", "A", "_b/c", 80},
    };
    for (const auto& c : cases) {
        // The outputs start as "x" and 1, so a field the parser failed to write would show as a
        // mismatch, even in the rows that expect an empty host or path.
        std::string scheme = "x", host = "x", path = "x";
        int port = 1;
        Request::ParseURL(c.url, scheme, host, path, port);
        EXPECT_EQ(scheme, c.scheme) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

// The buffer starts at 10 bytes and doubles whenever the data would reach
// its capacity, so a terminating zero always fits behind the data.
TEST(MemBuffer, DoublesBeforeTheDataReachesTheCapacity) {
    const struct {
        std::vector<std::size_t> adds;
        std::size_t capacity;
    } cases[] = {
        {{}, 10}, {{9}, 10}, {{10}, 20}, {{9, 1}, 20}, {{19}, 20}, {{20}, 40}, {{1, 1, 100}, 160},
    };
    // For {1, 1, 100}, the capacity is still 10 after 2 bytes. Adding 100 makes 102, and the
    // capacity doubles 10, 20, 40, 80, 160, stopping at the first value above 102.
    for (const auto& c : cases) {
        soapline::MemBuffer b;
        Request::MemBufferCreate(&b);
        std::string expected;
        for (std::size_t n : c.adds) {
            // The letter is chosen from the byte count so far, so consecutive pieces differ and a
            // lost or misplaced piece changes the compared text.
            const std::string piece(n, static_cast<char>('a' + expected.size() % 26));
            Request::MemBufferAddBuffer(&b, reinterpret_cast<const unsigned char*>(piece.data()),
                                        n);
            expected += piece;
        }
        EXPECT_EQ(b.size, c.capacity) << c.adds.size() << " adds, " << expected.size() << " bytes";
        EXPECT_EQ(b.position, expected.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.buffer.get()), b.position), expected);
    }
    soapline::MemBuffer b;
    Request::MemBufferCreate(&b);
    // Ten single bytes reach the starting capacity on the tenth byte, so the buffer doubles to 20.
    for (int i = 0; i < 10; ++i) Request::MemBufferAddByte(&b, static_cast<unsigned char>('0' + i));
    EXPECT_EQ(b.size, 20u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.buffer.get()), b.position), "0123456789");
}

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        web.server.Get("/plain", [this](const httplib::Request& req, httplib::Response& res) {
            seen = req;
            res.set_content("hello", "application/octet-stream");
        });
        web.server.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
            seen = req;
            res.set_content("root", "application/octet-stream");
        });
        web.server.Get("/gz", [](const httplib::Request&, httplib::Response& res) {
            // The client must decode both gzip members and join them, giving "zipped twice".
            res.set_content(gzip("zipped ") + gzip("twice"), "application/octet-stream");
        });
        // A 204 answer carries no body, which exercises the zero-length path.
        web.server.Get("/empty",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        web.server.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            seen = req;
            res.set_content("got " + req.body, "text/plain");
        });
        web.start();
    }

    soaptest::LoopbackServer web;
    // Written on the server thread by the recording handlers and read by the test after the client
    // call has returned.
    httplib::Request seen;
};

TEST_F(RequestTest, GetSendsTheFixedHeadersAndKeepsHeadAndBody) {
    Request request;
    HTTPRequest r;
    // SendHTTP returns 0 on success and fills `r` with the exact request text, the response head
    // and the body. The request goes out as HTTP/1.0 with a fixed header set, and Host names the
    // address without the port.
    ASSERT_EQ(request.SendHTTP(web.url("/plain"), "", nullptr, 0, &r), 0);
    EXPECT_EQ(
        r.request,
        "GET /plain HTTP/1.0\r\n"
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
        "application/msword, application/vnd.ms-powerpoint, */*\r\n"
        "Accept-Language: en-us\r\nAccept-Encoding: gzip, deflate\r\nUser-Agent: Mozilla/4.0\r\n"
        "Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(r.header.rfind("HTTP/1.1 200", 0), 0u);
    // The kept head includes the blank line that ends it.
    EXPECT_EQ(r.header.substr(r.header.size() - 4), "\r\n\r\n");
    EXPECT_EQ(r.body, "hello");
    EXPECT_EQ(r.bodyLength, 5u);
    EXPECT_EQ(seen.get_header_value("User-Agent"), "Mozilla/4.0");

    // An empty path is sent as "/".
    ASSERT_EQ(request.SendHTTP(web.url(""), "", nullptr, 0, &r), 0);
    EXPECT_EQ(r.body, "root");
    EXPECT_EQ(seen.path, "/");
}

TEST_F(RequestTest, PostCarriesLengthBodyAndExtraHeadersWholeHoweverLong) {
    Request request;
    std::string text = "name=" + std::string(3000, 'v');
    std::string head, body;
    // With true, SendRequest posts. `text` goes in as the form data and comes back as the request
    // text; the Content-Length of 3005 is 5 bytes of "name=" plus 3000.
    ASSERT_TRUE(request.SendRequest(true, web.url("/form"), text, head, body));
    EXPECT_EQ(body, "got name=" + std::string(3000, 'v'));
    EXPECT_EQ(seen.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.get_header_value("Content-Length"), "3005");
    // The kept copy of the request is whole, body included.
    EXPECT_EQ(text.rfind("POST /form HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 3005), "name=" + std::string(3000, 'v'));

    // A path far longer than any fixed field arrives whole.
    const std::string query = "?q=" + std::string(1500, 'p');
    HTTPRequest r;
    ASSERT_EQ(request.SendHTTP(web.url("/plain" + query), "", nullptr, 0, &r), 0);
    EXPECT_EQ(seen.get_param_value("q"), std::string(1500, 'p'));
    EXPECT_EQ(r.request.rfind("GET /plain" + query + " HTTP/1.0\r\n", 0), 0u);

    std::string headers = "X-Long: " + std::string(2000, 'h') + "\r\n";
    std::string data;
    // With false, SendRequest2 sends a GET with `headers` appended. `data` receives the response
    // head, and `headers` still holds the extra line afterwards.
    ASSERT_TRUE(request.SendRequest2(false, web.url("/plain"), headers, data, body));
    EXPECT_EQ(seen.get_header_value("X-Long"), std::string(2000, 'h'));
    EXPECT_EQ(data.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_NE(headers.find("X-Long: hhhh"), std::string::npos);
}

TEST_F(RequestTest, GzipAndEmptyBodies) {
    CHookWeb hook;
    // One hook is opened on two URLs in turn. GetUrl overwrites the "stale" body, and an
    // uncompressed answer passes through unchanged.
    hook.Open(web.url("/gz"));
    std::string head, body = "stale";
    ASSERT_TRUE(hook.GetUrl(head, body));
    EXPECT_EQ(body, "zipped twice");
    hook.Open(web.url("/plain"));
    ASSERT_TRUE(hook.GetUrl(head, body));
    EXPECT_EQ(body, "hello");

    Request request;

    HTTPRequest r;
    // A 204 answer still counts as success, with zero length and an empty body.
    ASSERT_EQ(request.SendHTTP(web.url("/empty"), "", nullptr, 0, &r), 0);
    EXPECT_EQ(r.bodyLength, 0u);
    EXPECT_EQ(r.body, "");
}

TEST_F(RequestTest, FailuresLeaveOutputsAlone) {
    Request request;
    std::string text = "in", head = "h", body = "b";
    // ftp, and https in any letter case, are both refused.
    for (const std::string& url :
         {std::string("ftp://127.0.0.1/x"), std::string("HtTpS://127.0.0.1/x")}) {
        EXPECT_FALSE(request.SendRequest(false, url, text, head, body)) << url;
    }
    web.stop();  // nothing listens on the port any more
    // A refused connection also returns false. None of the three strings is touched by any of
    // these failures.
    EXPECT_FALSE(request.SendRequest(false, web.url("/plain"), text, head, body));
    EXPECT_EQ(text, "in");
    EXPECT_EQ(head, "h");
    EXPECT_EQ(body, "b");
}

TEST_F(RequestTest, HookWebCollectsHeadersAndSendsThemOnEveryRequest) {
    CHookWeb hook;
    hook.Open(web.url("/plain"));
    // AddHeader joins a name and a value, while AddDirectHead takes a whole line. Both stay with
    // the hook and go out on every GetUrl, in the order added, right after Host.
    hook.AddHeader("X-One", "1");
    hook.AddDirectHead("X-Two: 2");
    std::string head, body;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(hook.GetUrl(head, body));
        EXPECT_EQ(body, "hello");
        EXPECT_EQ(seen.get_header_value("X-One"), "1") << round;
        EXPECT_EQ(seen.get_header_value("X-Two"), "2") << round;
        EXPECT_NE(hook.LastRequest().find("Host: 127.0.0.1\r\nX-One: 1\r\nX-Two: 2\r\n\r\n"),
                  std::string::npos);
    }

    hook.Open(web.url("/form"));
    hook.AddHeader("X-Three", "3");
    // PostUrl leaves out headers added with AddHeader, while PostUrlEx sends them along with the
    // form content type.
    ASSERT_TRUE(hook.PostUrl("a=1", head, body));
    EXPECT_EQ(body, "got a=1");
    EXPECT_FALSE(seen.has_header("X-Three")) << "PostUrl sends only the form line";
    ASSERT_TRUE(hook.PostUrlEx("b=2", head, body));
    EXPECT_EQ(body, "got b=2");
    EXPECT_EQ(seen.get_header_value("X-Three"), "3");
    EXPECT_EQ(seen.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(RequestTest, PictureGoesToAFileWithRefererAndCookie) {
    const auto path =
        std::filesystem::temp_directory_path() / ("soapline_pic_" + std::to_string(web.port()));
    CHookWeb hook;
    // GetWebPC sends the referer and cookie as Referer and Cookie headers and writes the body to
    // the given path.
    ASSERT_TRUE(hook.GetWebPC(web.url("/plain"), "http://ref/", "c=1", path.string()));
    EXPECT_EQ(seen.get_header_value("Referer"), "http://ref/");
    EXPECT_EQ(seen.get_header_value("Cookie"), "c=1");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello");
    std::filesystem::remove(path);

    Request request;
    HTTPRequest r;
    // When the target file cannot be created, SendHTTPPC returns 1.
    EXPECT_EQ(request.SendHTTPPC(web.url("/plain"), "", "/nonexistent-dir/x/y", &r), 1);
}

}  // namespace
