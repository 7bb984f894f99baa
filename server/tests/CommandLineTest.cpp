/*
 * Checks parseCommandLine, which returns an engaged result on success and an empty one with a
 * nonempty error string on refusal. It fills in defaults for options left out, takes numeric and
 * path options as given, and lets action flags switch the action away from Serve. Some defaults
 * are derived from other options, such as the control socket placed beside the database file.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "CommandLine.h"

using namespace zeviserver;

TEST(CommandLine, DefaultsAndOptions) {
    std::string error;
    // Port 0 is accepted. The control socket comes from the database's folder: /tmp/x/z.db gives
    // /tmp/x/control.sock.
    auto c = parseCommandLine({"--database", "/tmp/x/z.db", "--port", "0"}, error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->action, CommandLine::Action::Serve);
    EXPECT_EQ(c->address, "127.0.0.1");
    EXPECT_EQ(c->port, 0);
    EXPECT_EQ(c->mediaPort, 8000);
    EXPECT_EQ(c->controlSocket, "/tmp/x/control.sock");
    EXPECT_EQ(c->serviceAccount, "zevisvc");
    EXPECT_EQ(c->registrationsPerMinute, 3);

    c = parseCommandLine({"--service-account", "svc", "--registrations-per-minute", "9",
                          "--file-store", "/srv/files"},
                         error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->serviceAccount, "svc");
    EXPECT_EQ(c->registrationsPerMinute, 9);
    EXPECT_EQ(c->fileStore, "/srv/files");

    // Comparing one tuple reports all six values together when any of them differs.
    c = parseCommandLine(
        {"--offline-sender-limit", "20", "--login-queue", "10", "--login-wait", "600",
         "--connections-per-address", "8", "--max-connections", "500", "--send-budget", "16"},
        error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(std::tuple(c->offlineSenderLimit, c->loginQueue, c->loginWait, c->perAddress,
                         c->maxConnections, c->sendBudgetMiB),
              std::tuple(20, 10, 600, 8, 500, 16));

    // --set-points takes an account and a count. With no --database given, the database path still
    // ends in zevi-server/zevi.db.
    c = parseCommandLine({"--set-points", "10001", "5"}, error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->action, CommandLine::Action::SetPoints);
    EXPECT_EQ(c->points, 5);
    EXPECT_NE(c->database.find("zevi-server/zevi.db"), std::string::npos);
}

TEST(CommandLine, Refusals) {
    // Each entry fails for its own reason: a port over 65535, an option missing its value, an
    // unknown option, an account without a nickname, two actions, negative points, a zero queue, a
    // non-numeric budget, a negative rate, a certificate without a key, a port pairing, and a port
    // over 65535.
    const std::vector<std::vector<std::string>> bad = {
        {"--port", "70000"},
        {"--port"},
        {"--bogus"},
        {"--create-account", "10001"},  // no nickname
        {"--list-accounts", "--set-points", "1", "2"},
        {"--set-points", "10001", "-1"},
        {"--login-queue", "0"},
        {"--send-budget", "many"},
        {"--registrations-per-minute", "-1"},
        {"--tls-cert", "/etc/c.pem"},  // without its key
        {"--port", "0", "--tls-port", "0"},
        {"--https-port", "65536"},
    };
    for (const auto& args : bad) {
        std::string error;
        // Streaming args[0] names the failing entry in the test output.
        EXPECT_FALSE(parseCommandLine(args, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandLine, TlsOptions) {
    std::string error;
    // An empty argument list is valid, and the TLS and HTTPS ports have defaults even with no
    // certificate set.
    auto c = parseCommandLine({}, error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->tlsPort, 5243);
    EXPECT_EQ(c->httpsPort, 8443);
    EXPECT_TRUE(c->tlsCertificate.empty());
    c = parseCommandLine({"--port", "0", "--http-port", "0", "--tls-port", "6000", "--tls-cert",
                          "/c.pem", "--tls-key", "/k.pem"},
                         error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->port, 0);
    EXPECT_EQ(c->httpPort, 0);
    EXPECT_EQ(c->tlsPort, 6000);
    EXPECT_EQ(c->tlsKey, "/k.pem");
    // --fingerprint and --reload-tls are actions that take no values.
    c = parseCommandLine({"--fingerprint"}, error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->action, CommandLine::Action::Fingerprint);
    c = parseCommandLine({"--reload-tls"}, error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->action, CommandLine::Action::ReloadTls);
}
