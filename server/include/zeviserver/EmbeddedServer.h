#pragma once
// The messaging server as an object: tests and the zevi-server program start
// it in-process, serve on its own threads and administer accounts while it
// runs. Every method is thread-safe.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mediarelay/CallAuthority.h"

namespace zeviserver {

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 5242;            // 0 = any free port
    bool plainListener = true;       // false: no plain messaging port at all
    std::string databasePath;        // empty = a fresh in-memory database
    int sessionTimeoutSeconds = 90;  // silent sessions are closed after this (not before login)
    int offlineMessageLimit = 200;   // kept per account
    int offlinePerSenderLimit = 50;  // kept per account from any one sender
    // Logins waiting for their password check; one more is refused at once.
    int loginQueueLimit = 16384;
    // Password-check threads for everybody, and those kept for quiet senders
    // (no wrong password on record, nothing else of their address waiting):
    // a real user is checked at once while a flood holds the others.
    int loginThreads = 2;
    int loginQuietLanes = 1;
    // A connection that opened the share object and has not called anything
    // yet (the client's login dialog is open) is closed after this long.
    int loginWaitSeconds = 1800;
    int connectionsPerAddress = 64;  // further connections from one address are refused
    // Connections served at once; 0: the descriptor limit less a reserve for
    // the database, the operator's socket and the media relay. At the limit
    // the connection that has waited longest for its login makes room.
    int maxConnections = 0;
    // Bytes queued in all for clients that read slower than they are sent
    // to; over it the largest queues are dropped (with their connections).
    int64_t sendQueueBudgetBytes = int64_t{64} << 20;
    // Cheapest password-hashing limits instead of the interactive ones; for
    // tests and benchmarks only (hashes stay valid with either setting).
    bool fastPasswordHashing = false;
    // Password given to the administrator account "1000" when the database
    // is created. Empty: the account exists but cannot log in until a
    // password is set.
    std::string adminPassword;
    int ioThreads = 2;  // threads serving the connections
    // Unix socket for operator requests (see ControlSocket); empty = none.
    std::string controlSocketPath;
    // The HTTP side (pages, files, the web service): off unless a port is
    // given (0 = any free port). webRoot is the folder of pages and files;
    // empty serves no files.
    std::optional<uint16_t> httpPort;
    std::string webRoot;
    // TLS: the messaging protocol and the HTTP side once more inside TLS,
    // each off unless a port is given (0 = any free port). Both need the
    // certificate (with its chain) and key as PEM files.
    std::optional<uint16_t> tlsPort;
    std::optional<uint16_t> httpsPort;
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
    // The web service's own account and password, which every directory
    // call carries (the client's settings hold the same pair).
    std::string serviceAccount = "zevisvc";
    std::string servicePassword = "zv42";
    int registrationsPerMinute = 3;  // per client address
    // Folder of the accounts' stored files; empty = the file methods are off.
    std::string fileStoreRoot;
};

struct AccountInfo {
    std::string number;
    std::string nicknameUtf8;
    int points = 0;
    bool online = false;
};

class EmbeddedServer {
public:
    explicit EmbeddedServer(ServerOptions options);
    ~EmbeddedServer();  // stops
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    bool start(std::string* error = nullptr);  // listens and serves on its own threads
    void stop();
    uint16_t port() const;
    uint16_t httpPort() const;   // 0 while the HTTP side is off
    uint16_t tlsPort() const;    // 0 while off
    uint16_t httpsPort() const;  // 0 while off
    // Reads the certificate and key files again; the next handshakes use
    // them. On failure (the reason in error) the old ones stay.
    bool reloadCertificate(std::string* error = nullptr);
    // SHA-256 of the certificate in use ("AB:CD:..."), empty without TLS.
    std::string certificateFingerprint() const;
    // True while running with a database that answers (for the watchdog).
    bool healthy() const;

    // administration, usable while running (thread-safe):
    bool createAccount(const std::string& number, const std::string& password,
                       const std::string& nicknameUtf8);
    std::string createAccountNextFree(
        const std::string& password,
        const std::string& nicknameUtf8);  // returns number, empty on failure
    bool setPoints(const std::string& number, int points);
    bool addFriend(const std::string& owner, const std::string& friendNumber,
                   const std::string& groupUtf8);     // one-directional
    void publicMessage(const std::string& textUtf8);  // "OnPublicMsg" to everyone online
    // "OnNewVer" to everyone online, carrying [S version, S download address].
    void newVersionNotice(const std::string& versionUtf8 = {}, const std::string& downloadUrl = {});
    void dropConnection(
        const std::string& number);  // closes that account's TCP connection abruptly

    // Additional queries, handy in tests.
    bool isOnline(const std::string& number) const;
    std::vector<AccountInfo> listAccounts() const;
    bool setPassword(const std::string& number, const std::string& password);
    // What the media relay asks about calls and sessions; valid as long as
    // this object, answers "no" while the server is stopped.
    const mediarelay::CallAuthority& callAuthority() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zeviserver
