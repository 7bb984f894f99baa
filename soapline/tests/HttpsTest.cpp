// The web service over HTTPS: a real TLS server on loopback with
// certificates the test makes, trusted only through the authority file.
#include <httplib.h>
#include <soapline/MyRong.h>
#include <soapline/TlsTrust.h>
#include <testsupport/TlsPeers.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SoapTestServer.h"

namespace {

// A TLS server on a loopback port picked by the system, running on its own thread. The constructor
// waits up to ten seconds for listening to start.
class HttpsServer {
public:
    explicit HttpsServer(const testsupport::TestPki::Files& identity)
        : server_(identity.certificateFile.c_str(), identity.keyFile.c_str()) {
        server_.Post("/svc.asmx", [this](const httplib::Request& req, httplib::Response& res) {
            ++calls_;
            res.set_content(soaptest::soapAnswer("Plain", "<PlainResult>42</PlainResult>"),
                            "text/xml; charset=utf-8");
            (void)req;
        });
        // Binding happens before the thread starts, so port_ is known when url() is called.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HttpsServer() {
        // stop must come first: listen_after_bind blocks until the server is stopped, and join
        // would wait forever.
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/svc.asmx"; }
    int calls() const { return calls_.load(); }

private:
    httplib::SSLServer server_;
    int port_ = 0;
    // Atomic because the handler increments it on the server thread while the test reads it. Zero
    // shows that the client refused before sending.
    std::atomic<int> calls_{0};
    std::thread thread_;
};

// Sets the authority file for one scope; the destructor sets it back to empty.
struct AuthorityFile {
    explicit AuthorityFile(const std::string& file) { soapline::setAuthorityFile(file); }
    ~AuthorityFile() { soapline::setAuthorityFile({}); }
};

TEST(Https, TheWebServiceAnswersOverTlsWhenAnAuthorityVouchesForTheServer) {
    testsupport::TestPki pki;
    {
        HttpsServer server(pki.signedServer);
        soapline::MyRong call;
        // The system's store knows nothing of the test's authority.
        EXPECT_FALSE(call.RunFunc(server.url(), "urn:zevi/", "Plain", ""));
        EXPECT_EQ(server.calls(), 0);
        AuthorityFile trust(pki.authority.certificateFile);
        ASSERT_TRUE(call.RunFunc(server.url(), "urn:zevi/", "Plain", ""));
        EXPECT_EQ(server.calls(), 1);
    }
    // Vouched for, but for another host: refused before the request is sent.
    HttpsServer wrongName(pki.wrongName);
    AuthorityFile trust(pki.authority.certificateFile);
    soapline::MyRong call;
    EXPECT_FALSE(call.RunFunc(wrongName.url(), "urn:zevi/", "Plain", ""));
    EXPECT_EQ(wrongName.calls(), 0);
}

}  // namespace
