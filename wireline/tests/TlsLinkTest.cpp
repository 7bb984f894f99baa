// TLS connections against real OpenSSL peers on loopback: which server
// certificates are trusted, that nothing of the caller's reaches one that is
// not, and that data crosses whole in both directions.
#include <gtest/gtest.h>
#include <testsupport/ScriptedServer.h>
#include <testsupport/TlsPeers.h>
#include <wireline/wireline.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using testsupport::TestPki;
using wireline::TlsOutcome;
using wireline::TlsPolicy;
using wireline::TlsVerdict;

// Echoed bytes are gathered as a string, and every non-data code counts in closed. waitForBytes
// allows ten seconds, which leaves room for TLS handshakes.
struct Sink {
    std::mutex mutex;
    std::condition_variable cv;
    std::string bytes;
    int closed = 0;
    static void callback(NetHandle, void* user, int code, const unsigned char* data, int length) {
        auto* self = static_cast<Sink*>(user);
        std::lock_guard lock(self->mutex);
        if (code == kNetData)
            self->bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        else
            ++self->closed;
        self->cv.notify_all();
    }
    bool waitForBytes(size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return bytes.size() >= n; });
    }
};

// Each test gets its own TestPki, which supplies the server certificates, the authority file and
// the expected fingerprints.
class TlsLinkTest : public ::testing::Test {
protected:
    TestPki pki;
};

// Table-driven: each case gives a pin and an authority file, and expects a verdict plus the
// fingerprint reported for the certificate the server presented.
TEST_F(TlsLinkTest, TrustComesFromAnAuthorityOrThePinAndNothingElse) {
    testsupport::TlsEchoServer selfSigned(pki.selfSigned);
    testsupport::TlsEchoServer signedServer(pki.signedServer);
    testsupport::TlsEchoServer wrongName(pki.wrongName);
    struct Case {
        const char* what;
        int port;
        std::string pin;
        std::string authorities;
        TlsVerdict verdict;
        std::string fingerprint;
    };
    // The expected fingerprint is always that of the certificate the server presented, even when
    // the verdict refuses it. In "changed", for example, it is not the pin that was configured.
    const Case cases[] = {
        {"first contact", selfSigned.port(), "", "", TlsVerdict::Unknown,
         pki.selfSigned.fingerprint},
        {"pinned", selfSigned.port(), pki.selfSigned.fingerprint, "", TlsVerdict::Pinned,
         pki.selfSigned.fingerprint},
        {"pin typed loosely", selfSigned.port(),
         "sha256:" +
             [&] {
                 // Strips the colons and lowercases the fingerprint, so with the "sha256:" prefix
                 // the pin only matches if it is normalised before comparison.
                 std::string s = pki.selfSigned.fingerprint;
                 std::erase(s, ':');
                 for (char& c : s) c = static_cast<char>(std::tolower(c));
                 return s;
             }(),
         "", TlsVerdict::Pinned, pki.selfSigned.fingerprint},
        {"changed", selfSigned.port(), pki.another.fingerprint, "", TlsVerdict::Changed,
         pki.selfSigned.fingerprint},
        {"authority", signedServer.port(), "", pki.authority.certificateFile, TlsVerdict::Trusted,
         pki.signedServer.fingerprint},
        {"authority, but another pin", signedServer.port(), pki.another.fingerprint,
         pki.authority.certificateFile, TlsVerdict::Trusted, pki.signedServer.fingerprint},
        {"authority, for another name", wrongName.port(), "", pki.authority.certificateFile,
         TlsVerdict::Unknown, pki.wrongName.fingerprint},
        {"no authority given", signedServer.port(), "", "", TlsVerdict::Unknown,
         pki.signedServer.fingerprint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TlsPolicy policy;
        // Disabling the system store means only the pin and the authority file can decide the
        // verdict.
        policy.systemStore = false;  // the machine's own anchors play no part here
        policy.pinnedFingerprint = c.pin;
        policy.authorityFile = c.authorities;
        Sink sink;
        TlsOutcome outcome;
        NetHandle h = GetOneNetTls("127.0.0.1", c.port, policy, &sink, &Sink::callback, &outcome);
        EXPECT_EQ(outcome.verdict, c.verdict) << outcome.detail;
        EXPECT_EQ(outcome.fingerprint, c.fingerprint);
        // A handle must exist exactly when the verdict is Trusted or Pinned. A round trip through
        // the echo server then proves data crosses in both directions.
        const bool trusted = c.verdict == TlsVerdict::Trusted || c.verdict == TlsVerdict::Pinned;
        EXPECT_EQ(h != nullptr, trusted);
        if (h) {
            const std::string hello = "hello over TLS";
            ASSERT_TRUE(SendToNet(h, reinterpret_cast<const unsigned char*>(hello.data()),
                                  static_cast<int>(hello.size())));
            EXPECT_TRUE(sink.waitForBytes(hello.size()));
            EXPECT_EQ(sink.bytes, hello);
            CloseNet(h);
        }
    }
}

// The first pass uses a pin for a different certificate and expects Changed. The second uses no
// pin and expects Unknown. Each pass gets a fresh RecordingProxy so its counts cover only that
// pass.
TEST_F(TlsLinkTest, AnUntrustedServerGetsNothingButTheHandshake) {
    testsupport::TlsEchoServer server(pki.selfSigned);
    // Pinned to another certificate (the server's was replaced), and no pin at all.
    for (const std::string& pin : {pki.another.fingerprint, std::string()}) {
        testsupport::RecordingProxy wire(server.port());
        TlsPolicy policy;
        policy.systemStore = false;
        policy.pinnedFingerprint = pin;
        TlsOutcome outcome;
        Sink sink;
        EXPECT_EQ(GetOneNetTls("127.0.0.1", wire.port(), policy, &sink, &Sink::callback, &outcome),
                  nullptr);
        EXPECT_EQ(outcome.verdict, pin.empty() ? TlsVerdict::Unknown : TlsVerdict::Changed);
        EXPECT_FALSE(wire.fromClients().empty());  // the handshake went through the proxy
        // The handshake's own Finished and nothing after it.
        EXPECT_LE(wire.applicationRecords(), 1);
        // Nothing of the caller's reached the echo server.
        EXPECT_TRUE(server.received().empty());
        if (!pin.empty()) {
            // The text given to the user must show both the expected pin and the fingerprint
            // actually presented.
            const std::string text = wireline::describe(outcome, pin);
            EXPECT_NE(text.find(pin), std::string::npos) << text;
            EXPECT_NE(text.find(pki.selfSigned.fingerprint), std::string::npos) << text;
        }
    }
}

// The proxy presents pki.another's certificate, so the reported fingerprint is the proxy's, not
// the real server's. With the pin unmatched, the proxy must receive nothing from the client.
TEST_F(TlsLinkTest, AManInTheMiddleWithItsOwnCertificateIsRefused) {
    testsupport::TlsEchoServer server(pki.selfSigned);
    testsupport::RecordingProxy mitm(server.port(), &pki.another);
    TlsPolicy policy;
    policy.systemStore = false;
    policy.pinnedFingerprint = pki.selfSigned.fingerprint;
    TlsOutcome outcome;
    Sink sink;
    EXPECT_EQ(GetOneNetTls("127.0.0.1", mitm.port(), policy, &sink, &Sink::callback, &outcome),
              nullptr);
    EXPECT_EQ(outcome.verdict, TlsVerdict::Changed);
    EXPECT_EQ(outcome.fingerprint, pki.another.fingerprint);
    EXPECT_TRUE(mitm.fromClients().empty());
}

// A plain server never completes a handshake. The three-second handshake timeout bounds the wait,
// and the verdict is Failed with an empty fingerprint because no certificate was seen.
TEST_F(TlsLinkTest, APlainServerIsNoTlsServer) {
    testsupport::ScriptedServer plain;
    TlsPolicy policy;
    policy.handshakeTimeoutMs = 3000;
    TlsOutcome outcome;
    Sink sink;
    EXPECT_EQ(GetOneNetTls("127.0.0.1", plain.port(), policy, &sink, &Sink::callback, &outcome),
              nullptr);
    EXPECT_EQ(outcome.verdict, TlsVerdict::Failed);
    EXPECT_TRUE(outcome.fingerprint.empty());
}

TEST_F(TlsLinkTest, LargeConcurrentSendsArriveWholeAndInOrderPerSender) {
    testsupport::TlsEchoServer server(pki.selfSigned);
    TlsPolicy policy;
    policy.systemStore = false;
    policy.pinnedFingerprint = pki.selfSigned.fingerprint;
    Sink sink;
    // Passing nullptr for the outcome is allowed when the caller does not need it.
    NetHandle h = GetOneNetTls("127.0.0.1", server.port(), policy, &sink, &Sink::callback, nullptr);
    ASSERT_NE(h, nullptr);
    // Two senders at once, each block larger than a TLS record: blocks
    // follow each other whole, while the receive thread reads the echo.
    const std::string a(40000, 'a'), b(40000, 'b');
    std::thread other([&] {
        for (int k = 0; k < 5; ++k)
            SendToNet(h, reinterpret_cast<const unsigned char*>(b.data()),
                      static_cast<int>(b.size()));
    });
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(SendToNet(h, reinterpret_cast<const unsigned char*>(a.data()),
                              static_cast<int>(a.size())));
    other.join();
    // Ten blocks of 40000 bytes, 400000 in all, must come back before closing.
    ASSERT_TRUE(sink.waitForBytes(10 * a.size()));
    CloseNet(h);
    std::lock_guard lock(sink.mutex);
    // a and b are the same size, so stepping by a.size() lands on block boundaries. Each block
    // must be entirely a's or entirely b's, which proves that concurrent sends are not
    // interleaved.
    for (size_t k = 0; k < sink.bytes.size(); k += a.size())
        EXPECT_TRUE(sink.bytes.compare(k, a.size(), a) == 0 ||
                    sink.bytes.compare(k, b.size(), b) == 0)
            << "block " << k / a.size() << " is mixed";
    // No close was reported while the link was up, and closing it ourselves is not reported
    // either.
    EXPECT_EQ(sink.closed, 0);
}

}  // namespace
