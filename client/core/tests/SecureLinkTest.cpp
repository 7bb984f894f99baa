// The client's link inside TLS against the real server's TLS port, with
// certificates the test makes: the first contact asks and pins, a pinned
// server connects silently (also when the link is restored), a changed
// certificate or a man in the middle gets nothing (no password), and an
// authority in the trust store needs no question.
#include <clientcore/session/ClientSession.h>
#include <gtest/gtest.h>
#include <testsupport/TlsPeers.h>
#include <zeviserver/EmbeddedServer.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "QtPrinters.h"

using namespace clientcore;

namespace {

constexpr int kWait = 10000;
const QString kPassword = QStringLiteral("Sekr1t-pass-9");

class SecureLinkTest : public testing::Test {
protected:
    void SetUp() override { startServer(pki.selfSigned); }
    void startServer(const testsupport::TestPki::Files& identity) {
        zeviserver::ServerOptions options;
        options.port = 0;
        options.tlsPort = 0;
        options.httpPort = 0;  // a plain peer that answers TLS at once (with an error)
        options.tlsCertificateFile = identity.certificateFile;
        options.tlsKeyFile = identity.keyFile;
        options.fastPasswordHashing = true;
        server = std::make_unique<zeviserver::EmbeddedServer>(options);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        ASSERT_TRUE(server->createAccount("10001", kPassword.toStdString(), "Alice"));
        server->setPoints("10001", 4);  // a lost link is restored at this level
    }
    // A session for account 10001 logging in from the command line over TLS
    // to `port` (default: the server's TLS port), with the data folder of
    // the test (where accepted certificates are kept).
    struct Client {
        ClientSettings settings;
        std::unique_ptr<ClientSession> session;
        std::unique_ptr<QSignalSpy> questions, boxes, security, quits;
        bool online() {
            return QTest::qWaitFor([&] { return session->state() == SessionState::Online; }, kWait);
        }
    };
    std::unique_ptr<Client> client(int port = 0, const QStringList& extra = {}) {
        auto c = std::make_unique<Client>();
        c->settings.set("server/tlsPort", QString::number(port ? port : server->tlsPort()));
        c->settings.set("server/port", "1");  // never used over TLS
        c->settings.set("server/systemStore", "0");
        c->settings.set("paths/data", dir.filePath("data"));
        c->settings.set("paths/program", dir.filePath("prog"));
        c->settings.set("login/commandLinePassword", kPassword);
        c->settings.set("timing/recoveryWaitMs", "50");
        c->settings.set("timing/reconnectMs", "50");
        c->settings.set("timing/loginCompletedDelayMs", "10");
        for (const QString& kv : extra) c->settings.set(kv.section('=', 0, 0), kv.section('=', 1));
        c->session = std::make_unique<ClientSession>(c->settings);
        c->questions =
            std::make_unique<QSignalSpy>(c->session.get(), &ClientSession::certificateQuestion);
        c->boxes = std::make_unique<QSignalSpy>(c->session.get(), &ClientSession::messageBox);
        c->security =
            std::make_unique<QSignalSpy>(c->session.get(), &ClientSession::linkSecurityChanged);
        c->quits = std::make_unique<QSignalSpy>(c->session.get(), &ClientSession::quitRequested);
        return c;
    }

    testsupport::TestPki pki;
    QTemporaryDir dir;
    std::unique_ptr<zeviserver::EmbeddedServer> server;
};

TEST_F(SecureLinkTest, FirstUseAsksThenPinsAndPinnedServersConnectSilently) {
    auto first = client();
    first->session->start("10001");
    ASSERT_EQ(first->questions->count(), 1);
    const QString where = (*first->questions)[0][0].toString();
    const QString shown = (*first->questions)[0][1].toString();
    EXPECT_EQ(where, QString("127.0.0.1:%1").arg(server->tlsPort()));
    EXPECT_EQ(shown.toStdString(), pki.selfSigned.fingerprint);
    EXPECT_FALSE(server->isOnline("10001"));  // nothing before the answer
    // Another fingerprint than the one asked about is no answer.
    first->session->answerCertificate(true, QString::fromStdString(pki.another.fingerprint));
    EXPECT_EQ(first->quits->count(), 1);
    first.reset();

    auto second = client();
    second->session->start("10001");
    ASSERT_EQ(second->questions->count(), 1);
    second->session->answerCertificate(true, (*second->questions)[0][1].toString());
    ASSERT_TRUE(second->online());
    ASSERT_GE(second->security->count(), 1);
    EXPECT_TRUE((*second->security)[0][0].toBool());
    EXPECT_TRUE((*second->security)[0][1].toString().contains(shown));
    EXPECT_TRUE(QFile::exists(dir.filePath("data/known-servers.txt")));

    // The lost link is restored with the same pin and without a question.
    const int opened = second->security->count();
    server->dropConnection("10001");
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->security->count() > opened; }, kWait));
    ASSERT_TRUE(second->online());
    EXPECT_EQ(second->questions->count(), 1);
    second.reset();

    // A later start: pinned, silent.
    auto third = client();
    third->session->start("10001");
    EXPECT_TRUE(third->online());
    EXPECT_EQ(third->questions->count(), 0);
    EXPECT_EQ(third->boxes->count(), 0);
}

TEST_F(SecureLinkTest, AChangedCertificateIsRefusedAndNoPasswordCrossesTheWire) {
    testsupport::RecordingProxy wire(server->tlsPort());
    // Pinned ahead to the certificate the server had before.
    auto c = client(wire.port(),
                    {"server/fingerprint=" + QString::fromStdString(pki.another.fingerprint)});
    c->session->start("10001");
    EXPECT_EQ(c->questions->count(), 0);
    ASSERT_EQ(c->boxes->count(), 1);
    const QString text = (*c->boxes)[0][0].toString();
    EXPECT_TRUE(text.contains(QString::fromStdString(pki.another.fingerprint)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(pki.selfSigned.fingerprint)))
        << text.toStdString();
    EXPECT_EQ(c->quits->count(), 1);
    EXPECT_GT(wire.connections(), 0);
    EXPECT_EQ(wire.fromClients().find(kPassword.toStdString()), std::string::npos);
    EXPECT_LE(wire.applicationRecords(), 1);  // the handshake's Finished only
    EXPECT_FALSE(server->isOnline("10001"));
}

TEST_F(SecureLinkTest, AManInTheMiddleWithItsOwnCertificateIsRefused) {
    testsupport::RecordingProxy mitm(server->tlsPort(), &pki.another);
    auto c = client(mitm.port(),
                    {"server/fingerprint=" + QString::fromStdString(pki.selfSigned.fingerprint)});
    c->session->start("10001");
    ASSERT_EQ(c->boxes->count(), 1);
    EXPECT_EQ(c->quits->count(), 1);
    EXPECT_EQ(mitm.fromClients(), "");  // not one decrypted byte
    EXPECT_FALSE(server->isOnline("10001"));
}

TEST_F(SecureLinkTest, AnAuthorityInTheTrustStoreNeedsNoQuestion) {
    server.reset();
    startServer(pki.signedServer);
    // The system's store, pointed at a private one holding the test's CA.
    ::setenv("SSL_CERT_FILE", pki.authority.certificateFile.c_str(), 1);
    auto c = client(0, {"server/systemStore=1"});
    c->session->start("10001");
    const bool online = c->online();
    ::unsetenv("SSL_CERT_FILE");
    EXPECT_TRUE(online);
    EXPECT_EQ(c->questions->count(), 0);
}

TEST_F(SecureLinkTest, APlainServerOnTheTlsPortIsNoSilentFallBack) {
    // A plain port given as the TLS port: the handshake fails, the user is
    // told so, and the program does not log in in the clear.
    auto c = client(server->httpPort());
    c->session->start("10001");
    ASSERT_EQ(c->boxes->count(), 1);
    EXPECT_TRUE((*c->boxes)[0][0].toString().contains(QStringLiteral("加密")));
    EXPECT_FALSE(server->isOnline("10001"));
    // With TLS off on purpose, the plain port still serves.
    auto plain = client(0, {"server/tls=0", QString("server/port=%1").arg(server->port())});
    plain->session->start("10001");
    EXPECT_TRUE(plain->online());
}

}  // namespace
