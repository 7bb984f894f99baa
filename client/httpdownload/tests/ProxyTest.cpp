// Downloads through real proxy programs (tinyproxy for HTTP, Dante for
// SOCKS 4 and 5) started with their own configuration, and through small
// scripted SOCKS peers for what those programs do not offer (SOCKS 4a,
// SOCKS 5 user and password, refusals).
#include <gtest/gtest.h>
#include <httpdownload/httpdownload.h>
#include <unistd.h>

#include <fstream>

#include <testsupport/HttplibServer.h>
#include "TestServers.h"

using httpdownload::HttpDownload;
using httpdownload::ProxyMode;
using namespace testpeers;

namespace {

class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        http.server.Get("/m/f.swf", [this](const httplib::Request& req, httplib::Response& res) {
            proxyAuthSeen = req.get_header_value("Proxy-Authorization");
            res.set_content(body, "application/x-shockwave-flash");
        });
        http.start();
        local = dir.file("f.swf");
    }

    // Starts a program found on the system; false (and the test skipped by
    // the caller) when it is not installed.
    std::unique_ptr<ChildProgram> startProxy(const std::string& name,
                                             const std::vector<std::string>& args, uint16_t port) {
        const std::string program = findProgram(name);
        if (program.empty()) return nullptr;
        auto child = std::make_unique<ChildProgram>(program, args);
        EXPECT_TRUE(child->waitForPort(port, 10000)) << name << " did not start";
        return child;
    }

    std::unique_ptr<ChildProgram> startTinyproxy(uint16_t port, bool basicAuth) {
        std::ofstream conf(dir.file("tinyproxy.conf"));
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
        if (::getuid() == 0) conf << "user.privileged: root\nuser.unprivileged: nobody\n";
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
        request = readBytes(fd, 8);
        userId = readUntilZero(fd);
        hostName = readUntilZero(fd);
        writeAll(fd, std::string("\0\x5a\0\0\0\0\0\0", 8));
        answerHttp(fd);
    });
    TempFolder dir;
    HttpDownload d;
    d.setProxy(ProxyMode::Socks4a, "127.0.0.1", proxy.port());
    d.setProxyAuth(false, "someone", "");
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
        sub = readBytes(fd, 1 + 1 + 4 + 1 + 6);
        writeAll(fd, std::string("\x01\x00", 2));
        connect = readBytes(fd, 10);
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
        EXPECT_EQ(proxy.connections(), c.connections);
    }
}

TEST(ScriptedSocksTest, AnUnknownProxyModeFails) {
    TempFolder dir;
    HttpDownload d;
    d.setProxy(static_cast<ProxyMode>(2), "127.0.0.1", 1);
    EXPECT_EQ(d.Download("http://127.0.0.1:1/f", dir.file("f"), true), HttpDownload::Failed);
}

}  // namespace
