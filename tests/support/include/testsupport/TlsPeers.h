#pragma once
// TLS peers for tests, all on 127.0.0.1 with certificates the test makes:
// a folder of certificates (an authority, one it signed, self-signed ones),
// a TLS echo server, and a proxy that forwards a TCP stream while it records
// what the client sent, either untouched or, given its own certificate, as a
// man in the middle that ends TLS itself and speaks TLS to the server.

#include <wireline/Certificate.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TestPki {
public:
    TestPki();   // a fresh private folder with the files below
    ~TestPki();  // removes it
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    struct Files {
        wireline::KeyAndCertificate pem;
        std::string certificateFile, keyFile, fingerprint;
    };
    const std::string& folder() const { return folder_; }
    Files authority;     // a CA
    Files signedServer;  // signed by it, for 127.0.0.1 and localhost
    Files wrongName;     // signed by it, for another host only
    Files selfSigned;    // for 127.0.0.1, no authority
    Files another;       // a second self-signed one (a changed certificate)
    // Makes and writes one more.
    Files make(const std::string& name, const std::vector<std::string>& hosts,
               const Files* issuer = nullptr, bool isAuthority = false);

private:
    std::string folder_;
};

class TlsEchoServer {
public:
    explicit TlsEchoServer(const TestPki::Files& identity);
    ~TlsEchoServer();
    int port() const { return port_; }
    std::string received() const;  // plain text from all clients

private:
    void run();
    int listenFd_ = -1;
    int port_ = 0;
    void* ctx_ = nullptr;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

class RecordingProxy {
public:
    // Forwards to 127.0.0.1:upstreamPort; with `identity` ends TLS with it
    // and opens TLS to the server (trusting anything) for each client.
    explicit RecordingProxy(int upstreamPort, const TestPki::Files* identity = nullptr);
    ~RecordingProxy();
    int port() const { return port_; }
    // What the clients sent (as seen on the wire, or the decrypted text
    // for a man in the middle).
    std::string fromClients() const;
    int connections() const { return connections_.load(); }
    // TLS application-data records the clients sent (only meaningful
    // without an identity). A TLS 1.3 handshake sends one of its own: the
    // client's Finished.
    int applicationRecords() const;

private:
    void run();
    void serve(int client);
    int listenFd_ = -1;
    int port_ = 0;
    int upstream_;
    void* serverCtx_ = nullptr;
    void* clientCtx_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string fromClients_;
    std::vector<std::thread> workers_;
    std::thread thread_;
};

}  // namespace testsupport
