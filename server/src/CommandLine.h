#pragma once
// The command line of zevi-server.

#include <optional>
#include <string>
#include <vector>

namespace zeviserver {

struct CommandLine {
    enum class Action {
        Serve,
        Help,
        CreateAccount,
        CreateAccountNext,
        SetPassword,
        ListAccounts,
        SetPoints,
        PublicMessage,
        NewVersion,
        Control,  // another request to the running server, in controlLine
        ReloadTls,
        Fingerprint
    };
    Action action = Action::Serve;
    std::string address = "127.0.0.1";
    int port = 5242;  // 0 for this and the three below: that listener is off
    int mediaPort = 8000;
    int httpPort = 8080;
    int tlsPort = 5243;
    int httpsPort = 8443;
    // PEM files of the certificate (with its chain) and key; empty: the
    // server's own, made on first start beside the database.
    std::string tlsCertificate;
    std::string tlsKey;
    std::string webRoot;        // empty: the folder "web" beside the program
    std::string database;       // empty: the default file
    std::string controlSocket;  // empty: beside the database
    int sessionTimeout = 90;
    int offlineLimit = 200;
    int offlineSenderLimit = 50;
    int loginQueue = 16384;
    int loginWait = 1800;
    int perAddress = 64;
    int maxConnections = 0;
    int sendBudgetMiB = 64;
    std::string adminPasswordFile;
    // The web service: its account (the password comes from a file or
    // ZEVI_SERVICE_PASSWORD), registrations per address and minute, and the
    // folder of the accounts' files (empty: "files" beside the database).
    std::string serviceAccount = "zevisvc";
    std::string servicePasswordFile;
    int registrationsPerMinute = 3;
    std::string fileStore;
    std::string number;
    std::string nickname;
    int points = 0;
    std::string text;  // public message, or version
    std::string downloadUrl;
    std::string controlLine;

    bool operator==(const CommandLine&) const = default;
};

// Parses argv; on failure returns nothing and sets error.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);
std::string usage();
// $XDG_DATA_HOME/zevi-server/zevi.db, or ~/.local/share/zevi-server/zevi.db.
std::string defaultDatabasePath();

}  // namespace zeviserver
