// The TLS listener and the HTTPS side against real handshakes on loopback,
// with certificates the test makes: sessions over TLS beside plain ones,
// certificate reloads, the server's own certificate, closed plain ports.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <testsupport/TlsPeers.h>
#include <wireline/wireline.h>

#include <filesystem>
#include <fstream>

#include "EngineClient.h"
#include "TlsCredentials.h"
#include "zeviserver/EmbeddedServer.h"

using namespace zeviserver;
using zeviserver::test::EngineClient;

namespace {

// Each test gets a fresh TestPki. SetUp copies its self-signed certificate into files the server
// reads, and the reload test overwrites them through install. SetUp also creates the web root
// served over HTTPS.
class TlsServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server reads its certificate from files of its own, which the
        // reload test replaces.
        certificate = pki.folder() + "/server-cert.pem";
        key = pki.folder() + "/server-key.pem";
        install(pki.selfSigned);
        std::filesystem::create_directories(pki.folder() + "/web");
        std::ofstream(pki.folder() + "/web/hello.txt") << "hello over https";
    }
    void install(const testsupport::TestPki::Files& f) {
        ASSERT_TRUE(wireline::writeTextFile(certificate, f.pem.certificatePem, 0644));
        ASSERT_TRUE(wireline::writeTextFile(key, f.pem.keyPem, 0600));
    }
    ServerOptions options() const {
        ServerOptions o;
        o.port = 0;
        o.tlsPort = 0;
        o.httpsPort = 0;
        o.tlsCertificateFile = certificate;
        o.tlsKeyFile = key;
        o.webRoot = pki.folder() + "/web";
        o.fastPasswordHashing = true;
        return o;
    }
    void start(const ServerOptions& o) {
        server = std::make_unique<EmbeddedServer>(o);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        // Both accounts use the password "pw" and take their number as nickname.
        for (const char* n : {"10001", "10002"}) ASSERT_TRUE(server->createAccount(n, "pw", n));
    }
    // The fingerprint a port shows in its handshake.
    static std::string shownFingerprint(uint16_t port) {
        wireline::TlsPolicy policy;
        policy.systemStore = false;
        wireline::TlsOutcome outcome;
        EXPECT_EQ(GetOneNetTls("127.0.0.1", port, policy, nullptr, nullptr, &outcome), nullptr);
        return outcome.fingerprint;
    }
    // With systemStore off, the only thing this policy trusts is the pinned fingerprint.
    wireline::TlsPolicy pinned(const std::string& fingerprint) const {
        wireline::TlsPolicy p;
        p.systemStore = false;
        p.pinnedFingerprint = fingerprint;
        return p;
    }

    testsupport::TestPki pki;
    std::string certificate, key;
    std::unique_ptr<EmbeddedServer> server;
};

TEST_F(TlsServerTest, SessionsOverTlsAndPlainTalkToEachOther) {
    start(options());
    ASSERT_NE(server->tlsPort(), 0);
    EXPECT_EQ(server->certificateFingerprint(), pki.selfSigned.fingerprint);
    server->addFriend("10001", "10002", "");
    server->addFriend("10002", "10001", "");
    const auto policy = pinned(pki.selfSigned.fingerprint);
    EngineClient overTls(server->tlsPort(), &policy);
    ASSERT_TRUE(overTls.ready());
    // The Pinned verdict shows the client accepted the server through the pin rather than through
    // any authority.
    EXPECT_EQ(overTls.tlsOutcome().verdict, wireline::TlsVerdict::Pinned);
    EngineClient plain(server->port());
    ASSERT_TRUE(plain.ready());
    ASSERT_TRUE(overTls.login("10001", "pw"));
    ASSERT_TRUE(plain.login("10002", "pw"));
    // Both ways, and a message near the largest packet a client may send.
    const std::string longText(9000, 'x');
    overTls.post("KUMsg", {Value::s("10002"), Value::i(0), Value::b(longText)});
    auto atPlain = plain.waitEvent("OnKUMsg");
    ASSERT_TRUE(atPlain);
    EXPECT_EQ(atPlain->args.at(6).text, longText);
    plain.post("KUMsg", {Value::s("10001"), Value::i(0), Value::b("back")});
    auto atTls = overTls.waitEvent("OnKUMsg");
    ASSERT_TRUE(atTls);
    EXPECT_EQ(atTls->args.at(6).text, "back");
}

TEST_F(TlsServerTest, AReloadServesTheNewCertificateToNewHandshakesOnly) {
    start(options());
    // Both the TLS messaging port and the HTTPS port present the same certificate.
    ASSERT_EQ(shownFingerprint(server->tlsPort()), pki.selfSigned.fingerprint);
    ASSERT_EQ(shownFingerprint(server->httpsPort()), pki.selfSigned.fingerprint);
    const auto policy = pinned(pki.selfSigned.fingerprint);
    EngineClient before(server->tlsPort(), &policy);
    ASSERT_TRUE(before.login("10001", "pw"));

    install(pki.another);
    std::string error;
    ASSERT_TRUE(server->reloadCertificate(&error)) << error;
    EXPECT_EQ(server->certificateFingerprint(), pki.another.fingerprint);
    EXPECT_EQ(shownFingerprint(server->tlsPort()), pki.another.fingerprint);
    EXPECT_EQ(shownFingerprint(server->httpsPort()), pki.another.fingerprint);
    // The session that was open keeps going.
    EXPECT_TRUE(before.call("H", {}).has_value());
    EXPECT_TRUE(server->isOnline("10001"));

    // A broken file keeps the certificate in use.
    std::ofstream(key, std::ios::trunc) << "not a key";
    EXPECT_FALSE(server->reloadCertificate(&error));
    EXPECT_NE(error.find("key"), std::string::npos) << error;
    EXPECT_EQ(shownFingerprint(server->tlsPort()), pki.another.fingerprint);
}

// A certificate signed by the test authority is installed, so the HTTPS client can verify it
// against the authority's certificate.
TEST_F(TlsServerTest, HttpsServesThePagesWithACertificateAnAuthorityVouchesFor) {
    install(pki.signedServer);
    start(options());
    httplib::SSLClient client("127.0.0.1", server->httpsPort());
    client.set_ca_cert_path(pki.authority.certificateFile.c_str());
    client.enable_server_certificate_verification(true);
    auto reply = client.Get("/hello.txt");
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "hello over https");

    // A client that trusts another authority gets nothing.
    httplib::SSLClient stranger("127.0.0.1", server->httpsPort());
    stranger.set_ca_cert_path(pki.selfSigned.certificateFile.c_str());
    stranger.enable_server_certificate_verification(true);
    // A client that trusts only the self-signed certificate fails verification and gets no
    // response.
    EXPECT_FALSE(stranger.Get("/hello.txt"));
    EXPECT_EQ(server->httpPort(), 0);  // no plain HTTP unless asked for
}

TEST_F(TlsServerTest, ThePlainMessagingPortCanBeClosed) {
    ServerOptions o = options();
    // With plainListener off, port() reports 0 and only the TLS port accepts sessions.
    o.plainListener = false;
    start(o);
    EXPECT_EQ(server->port(), 0);
    const auto policy = pinned(pki.selfSigned.fingerprint);
    EngineClient overTls(server->tlsPort(), &policy);
    EXPECT_TRUE(overTls.login("10001", "pw"));
}

TEST_F(TlsServerTest, PlainBytesOnTheTlsPortEndOnlyThatConnection) {
    start(options());
    struct Closed {
        std::mutex mutex;
        std::condition_variable cv;
        bool closed = false;
        // Marks the report closed only when the code is kNetClosed, but wakes the waiting thread
        // on every callback.
        static void callback(NetHandle, void* user, int code, const unsigned char*, int) {
            auto* self = static_cast<Closed*>(user);
            std::lock_guard lock(self->mutex);
            if (code == kNetClosed) self->closed = true;
            self->cv.notify_all();
        }
    } report;
    NetHandle confused = GetOneNet("127.0.0.1", server->tlsPort(), &report, &Closed::callback);
    ASSERT_NE(confused, nullptr);
    // Bytes of the plain protocol sent where the server expects a TLS handshake.
    const unsigned char packet[] = {3, 0, 0, 0, 'g', 'a', 'm', 'e', 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(SendToNet(confused, packet, sizeof packet));
    {
        std::unique_lock lock(report.mutex);
        // Waits up to 10 seconds for the server to close this one connection.
        EXPECT_TRUE(
            report.cv.wait_for(lock, std::chrono::seconds(10), [&] { return report.closed; }));
    }
    CloseNet(confused);
    const auto policy = pinned(pki.selfSigned.fingerprint);
    // A correct TLS client that connects afterwards can still log in, so the bad bytes did not
    // stop the listener.
    EngineClient fine(server->tlsPort(), &policy);
    EXPECT_TRUE(fine.login("10001", "pw"));
}

TEST(OwnCertificate, IsMadeOnceWithAPrivateKeyAndKept) {
    // The folder name includes the process id so that concurrent test processes do not share it.
    const auto folder =
        std::filesystem::temp_directory_path() / ("zevi-own-cert-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // ownCertificatePaths derives the certificate and key file locations from the database path.
    const auto paths = ownCertificatePaths((folder / "zevi.db").string());
    bool created = false;
    std::string error;
    ASSERT_TRUE(ensureOwnCertificate(paths, "127.0.0.1", &created, &error)) << error;
    EXPECT_TRUE(created);
    struct stat st {};
    ASSERT_EQ(::stat(paths.keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto first = wireline::fingerprintOfPem(*wireline::readTextFile(paths.certificateFile));
    ASSERT_FALSE(first.empty());
    // The second call finds the existing files, creates nothing and keeps the same fingerprint.
    ASSERT_TRUE(ensureOwnCertificate(paths, "127.0.0.1", &created, &error));
    EXPECT_FALSE(created);
    EXPECT_EQ(wireline::fingerprintOfPem(*wireline::readTextFile(paths.certificateFile)), first);
    // TlsCredentials loads the created pair and reports the fingerprint read from the file.
    TlsCredentials credentials(paths.certificateFile, paths.keyFile);
    ASSERT_TRUE(credentials.load(&error)) << error;
    EXPECT_EQ(credentials.fingerprint(), first);

    ::chmod(paths.keyFile.c_str(), 0644);
    // Once the key can be read by others, ensureOwnCertificate fails, and the error says so.
    EXPECT_FALSE(ensureOwnCertificate(paths, "127.0.0.1", &created, &error));
    EXPECT_NE(error.find("readable by others"), std::string::npos) << error;
    std::filesystem::remove_all(folder);
}

}  // namespace
