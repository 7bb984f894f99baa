// Downloads through real proxy programs (tinyproxy for HTTP, Dante for
// SOCKS 4 and 5) started with their own configuration, and through small
// scripted SOCKS peers for what those programs do not offer (SOCKS 4a,
// SOCKS 5 user and password, refusals).
#include <gtest/gtest.h>
#include <httpdownload/httpdownload.h>
#include <unistd.h>

#include <fstream>

#include <testsupport/HttplibServer.h>
#include <testsupport/TlsPeers.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TestServers.h"

using httpdownload::HttpDownload;
using httpdownload::ProxyMode;
using namespace testpeers;

namespace {

class ProxyTest : public ::testing::Test {
protected:
    // The handler stores any Proxy-Authorization header and counts requests. The HTTPS redirect
    // test uses the counter to show the plain server was never reached.
    void SetUp() override {
        http.server.Get("/m/f.swf", [this](const httplib::Request& req, httplib::Response& res) {
            proxyAuthSeen = req.get_header_value("Proxy-Authorization");
            ++plainRequests;
            res.set_content(body, "application/x-shockwave-flash");
        });
        http.start();
        local = dir.file("f.swf");
    }

    // Starts a program found on the system; false (and the test skipped by
    // the caller) when it is not installed.
    std::unique_ptr<ChildProgram> startProxy(const std::string& name,
                                             const std::vector<std::string>& args, uint16_t port) {
        // An empty path means the program was not found. Callers then skip the test.
        const std::string program = findProgram(name);
        if (program.empty()) return nullptr;
        auto child = std::make_unique<ChildProgram>(program, args);
        // A proxy that never opens its port fails the test here instead of later in the download.
        EXPECT_TRUE(child->waitForPort(port, 10000)) << name << " did not start";
        return child;
    }

    std::unique_ptr<ChildProgram> startTinyproxy(uint16_t port, bool basicAuth) {
        std::ofstream conf(dir.file("tinyproxy.conf"));
        // The proxy listens only on loopback and allows only 127.0.0.1. When basicAuth is set, it
        // requires the user and password that the authentication test later sends.
        conf << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
             << "Allow 127.0.0.1\nLogLevel Critical\n";
        if (basicAuth) conf << "BasicAuth zevi s3cret\n";
        conf.close();
        return startProxy("tinyproxy", {"-d", "-c", dir.file("tinyproxy.conf")}, port);
    }

    std::unique_ptr<ChildProgram> startDante(uint16_t port) {
        std::ofstream conf(dir.file("danted.conf"));
        conf << "logoutput: " << dir.file("danted.log") << "\n"
             << "internal: 127.0.0.1 port = " << port << "\nexternal: 127.0.0.1\n"
             << "clientmethod: none\nsocksmethod: none\n";
        // The privileged and unprivileged user lines are written only when the test runs as root.
        if (::getuid() == 0) conf << "user.privileged: root\nuser.unprivileged: nobody\n";
        // These rules let loopback clients connect, and let the proxy reach any destination.
        conf << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
             << "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n";
        conf.close();
        return startProxy("danted",
                          {"-f", dir.file("danted.conf"), "-p", dir.file("danted.pid"), "-N", "1"},
                          port);
    }

    std::string body = std::string(50000, 'z') + "end";
    HttplibServer http;
    TempFolder dir;
    std::string local;
    std::string proxyAuthSeen;
    std::atomic<int> plainRequests{0};
};

TEST_F(ProxyTest, HttpProxyWithoutAuthentication) {
    const uint16_t port = freePort();
    auto proxy = startTinyproxy(port, false);
    if (!proxy) GTEST_SKIP() << "tinyproxy is not installed";
    HttpDownload d;
    d.setProxy(ProxyMode::Http, "127.0.0.1", port);
    ASSERT_EQ(d.Download(http.url("/m/f.swf"), local, true), HttpDownload::Done);
    EXPECT_EQ(readFile(local), body);
}

TEST_F(ProxyTest, HttpProxyWithBasicAuthentication) {
    const uint16_t port = freePort();
    auto proxy = startTinyproxy(port, true);
    if (!proxy) GTEST_SKIP() << "tinyproxy is not installed";
    HttpDownload d;
    d.setProxy(ProxyMode::Http, "127.0.0.1", port);
    // The same downloader is reused, so each setProxyAuth call changes only the credentials for
    // the next attempt.
    EXPECT_EQ(d.Download(http.url("/m/f.swf"), local, true), HttpDownload::Failed);  // 407
    d.setProxyAuth(true, "zevi", "wrong");
    EXPECT_EQ(d.Download(http.url("/m/f.swf"), local, true), HttpDownload::Failed);
    d.setProxyAuth(true, "zevi", "s3cret");
    ASSERT_EQ(d.Download(http.url("/m/f.swf"), local, true), HttpDownload::Done);
    EXPECT_EQ(readFile(local), body);
}

TEST_F(ProxyTest, SocksFourAndFiveThroughDante) {
    const uint16_t port = freePort();
    auto proxy = startDante(port);
    if (!proxy) GTEST_SKIP() << "danted (dante-server) is not installed";
    for (auto mode : {ProxyMode::Socks4, ProxyMode::Socks4a, ProxyMode::Socks5}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // The file from the previous mode is removed, so each mode must write it anew.
        std::remove(local.c_str());
        HttpDownload d;
        d.setProxy(mode, "127.0.0.1", port);
        ASSERT_EQ(d.Download(http.url("/m/f.swf"), local, true), HttpDownload::Done);
        EXPECT_EQ(readFile(local), body);
    }
}

// After a handshake the scripted peer answers the HTTP request itself.
void answerHttp(int fd) {
    readHead(fd);
    writeAll(fd, httpAnswer("200 OK", "via socks"));
}

TEST(ScriptedSocksTest, Socks4aSendsTheNameWhenItDoesNotResolveHere) {
    std::string request, userId, hostName;
    RawServer proxy([&](int fd, int) {
        // The client's request is read as an 8-byte fixed part, then two zero-terminated strings:
        // the user id and the host name.
        request = readBytes(fd, 8);
        userId = readUntilZero(fd);
        hostName = readUntilZero(fd);
        // An 8-byte reply that the client treats as success. The same connection then carries the
        // HTTP request.
        writeAll(fd, std::string("\0\x5a\0\0\0\0\0\0", 8));
        answerHttp(fd);
    });
    TempFolder dir;
    HttpDownload d;
    d.setProxy(ProxyMode::Socks4a, "127.0.0.1", proxy.port());
    // Authentication is off, but the user name is still sent as the SOCKS 4a user id, as the
    // userId check shows.
    d.setProxyAuth(false, "someone", "");
    // The ".invalid" host cannot resolve locally, so the name itself must reach the proxy.
    ASSERT_EQ(d.Download("http://zevi-no-such-host.invalid:8080/f.swf", dir.file("f"), true),
              HttpDownload::Done);
    EXPECT_EQ(readFile(dir.file("f")), "via socks");
    EXPECT_EQ(request, std::string("\x04\x01\x1f\x90\0\0\0\x01", 8));
    EXPECT_EQ(userId, "someone");
    EXPECT_EQ(hostName, "zevi-no-such-host.invalid");
}

TEST(ScriptedSocksTest, Socks5WithUserAndPassword) {
    std::string offer, sub, connect;
    RawServer proxy([&](int fd, int) {
        offer = readBytes(fd, 4);
        writeAll(fd, "\x05\x02");
        // The sub-negotiation length 1 + 1 + 4 + 1 + 6 = 13 matches the lengths of "user" (4) and
        // "secret" (6) with their length bytes.
        sub = readBytes(fd, 1 + 1 + 4 + 1 + 6);
        writeAll(fd, std::string("\x01\x00", 2));
        connect = readBytes(fd, 10);
        // The reply carries a bound address given as a name. The client must read past it before
        // the HTTP exchange.
        writeAll(fd, std::string("\x05\x00\x00\x03\x04name\x00\x50", 11));  // bound name, ignored
        answerHttp(fd);
    });
    TempFolder dir;
    HttpDownload d;
    d.setProxy(ProxyMode::Socks5, "127.0.0.1", proxy.port());
    d.setProxyAuth(true, "user", "secret");
    ASSERT_EQ(d.Download("http://127.0.0.1:8080/f.swf", dir.file("f"), true), HttpDownload::Done);
    EXPECT_EQ(offer, std::string("\x05\x02\x00\x02", 4));
    EXPECT_EQ(sub, std::string("\x01\x04user\x06secret", 13));
    EXPECT_EQ(connect, std::string("\x05\x01\x00\x01\x7f\x00\x00\x01\x1f\x90", 10));
}

TEST(ScriptedSocksTest, RefusalsAndUnusableMethods) {
    struct Case {
        ProxyMode mode;
        bool auth;
        std::string reply;
        int connections;  // with unlimited retries: a refusal is retried, a bad method is not
    } cases[] = {
        {ProxyMode::Socks5, false, "\x05\xff", 1},
        {ProxyMode::Socks5, false, "\x05\x02", 1},  // asks for a password we do not have
        {ProxyMode::Socks4, false, std::string("\x00\x5b\0\0\0\0\0\0", 8), 3},
    };
    for (const auto& c : cases) {
        RawServer proxy([&](int fd, int) {
            char buffer[64];
            ::recv(fd, buffer, sizeof buffer, 0);
            writeAll(fd, c.reply);
        });
        TempFolder dir;
        HttpDownload d;
        d.setProxy(c.mode, "127.0.0.1", proxy.port());
        d.setRetry(httpdownload::RetryMode::Limited, 0, 1);
        EXPECT_EQ(d.Download("http://127.0.0.1:1/f", dir.file("f"), true), HttpDownload::Failed);
        // The two method replies end after one connection. The SOCKS 4 refusal is retried until
        // three connections, as many as the busy-server test sees with the same retry settings.
        EXPECT_EQ(proxy.connections(), c.connections);
    }
}

TEST(ScriptedSocksTest, AnUnknownProxyModeFails) {
    TempFolder dir;
    HttpDownload d;
    // The mode is a raw value cast to ProxyMode, and the download must give Failed.
    d.setProxy(static_cast<ProxyMode>(2), "127.0.0.1", 1);
    EXPECT_EQ(d.Download("http://127.0.0.1:1/f", dir.file("f"), true), HttpDownload::Failed);
}

}  // namespace

namespace {

// An HTTPS server on loopback with a certificate the test's authority signed.
class HttpsFiles {
public:
    explicit HttpsFiles(const testsupport::TestPki::Files& identity, std::string body)
        : server_(identity.certificateFile.c_str(), identity.keyFile.c_str()) {
        server_.Get("/m/f.swf", [this, body](const httplib::Request&, httplib::Response& res) {
            ++requests_;
            res.set_content(body, "application/x-shockwave-flash");
        });
        // plainTarget is read when the request arrives, so it can be set after the server has
        // started.
        server_.Get("/down", [this](const httplib::Request&, httplib::Response& res) {
            ++requests_;
            res.status = 302;
            res.set_header("Location", plainTarget);
        });
        // The server binds to a free loopback port and then listens on its own thread. The loop
        // below waits up to ten seconds for is_running, so requests are not sent before it serves.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HttpsFiles() {
        // stop() comes first so listen_after_bind returns; otherwise join would block.
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_.load(); }
    std::string plainTarget;

private:
    httplib::SSLServer server_;
    int port_ = 0;
    // The counter is atomic because handlers increment it on server threads while the test reads
    // it.
    std::atomic<int> requests_{0};
    std::thread thread_;
};

TEST_F(ProxyTest, HttpsDirectAndThroughHttpAndSocksProxies) {
    testsupport::TestPki pki;
    HttpsFiles https(pki.signedServer, body);
    struct Case {
        const char* what;
        ProxyMode mode;
        bool trustAuthority;
        int expected;
    };
    const Case cases[] = {
        {"direct", ProxyMode::Direct, true, HttpDownload::Done},
        {"direct, authority unknown", ProxyMode::Direct, false, HttpDownload::Failed},
        {"HTTP proxy tunnel", ProxyMode::Http, true, HttpDownload::Done},
        {"HTTP proxy tunnel, authority unknown", ProxyMode::Http, false, HttpDownload::Failed},
        {"SOCKS 5", ProxyMode::Socks5, true, HttpDownload::Done},
    };
    const uint16_t httpProxyPort = freePort();
    auto tinyproxy = startTinyproxy(httpProxyPort, false);
    const uint16_t socksPort = freePort();
    auto dante = startDante(socksPort);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Proxy cases are skipped when their program is not installed. The direct cases always
        // run.
        if (c.mode == ProxyMode::Http && !tinyproxy) continue;  // not installed
        if (c.mode == ProxyMode::Socks5 && !dante) continue;
        const int before = https.requests();
        HttpDownload d;
        if (c.mode == ProxyMode::Http) d.setProxy(c.mode, "127.0.0.1", httpProxyPort);
        if (c.mode == ProxyMode::Socks5) d.setProxy(c.mode, "127.0.0.1", socksPort);
        // Without the authority file the signed certificate cannot be checked. Those cases fail
        // during the handshake, so the server's request count stays the same.
        if (c.trustAuthority) d.setAuthorityFile(pki.authority.certificateFile);
        std::remove(local.c_str());
        EXPECT_EQ(d.Download(https.url("/m/f.swf"), local, true), c.expected);
        if (c.expected == HttpDownload::Done) {
            EXPECT_EQ(readFile(local), body);
        } else {
            EXPECT_EQ(https.requests(), before);  // refused before any request
        }
    }
}

TEST_F(ProxyTest, HttpsDoesNotFollowARedirectToPlainText) {
    testsupport::TestPki pki;
    HttpsFiles https(pki.signedServer, body);
    https.plainTarget = http.url("/m/f.swf");
    HttpDownload d;
    d.setAuthorityFile(pki.authority.certificateFile);
    // The HTTPS answer redirects to the plain server. Exactly one HTTPS request and no plain
    // request show that the redirect was refused without being followed.
    EXPECT_EQ(d.Download(https.url("/down"), local, true), HttpDownload::Failed);
    EXPECT_EQ(https.requests(), 1);
    EXPECT_EQ(plainRequests.load(), 0);
}

}  // namespace
