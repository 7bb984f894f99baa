// zevi-server: the messaging server of the ZEVI messenger, and the
// administration of its accounts.
#include "CommandLine.h"
#include "ConfigFile.h"
#include "ControlSocket.h"
#include "Log.h"
#include "SystemdNotify.h"
#include "TlsCredentials.h"
#include "WebServer.h"
#include "zeviserver/EmbeddedServer.h"
#include "zeviserver/PasswordHasher.h"
#include "zeviserver/Store.h"

#ifdef ZEVI_HAVE_MEDIARELAY
#include <mediarelay/MediaRelay.h>
#endif

#include <termios.h>
#include <unistd.h>

#include <wireline/Certificate.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

using namespace zeviserver;

namespace {

// One line from standard input, without echo on a terminal.
std::string readPassword(const char* prompt) {
    // Echo is switched off only on a terminal; piped input is read as it comes, with no prompt.
    bool tty = isatty(STDIN_FILENO) != 0;
    termios old{};
    if (tty) {
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        // Clearing ECHO in the local flags hides the typed characters; the old settings are kept
        // so they can be restored.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        // The newline is printed because the user's Enter was not echoed.
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::cerr << "\n";
    }
    // Drops a trailing carriage return left by input with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string adminPassword(const CommandLine& c) {
    // The password file wins over the environment; only its first line is used, and an unreadable
    // or empty file gives an empty string.
    if (!c.adminPasswordFile.empty()) {
        std::ifstream in(c.adminPasswordFile);
        std::string line;
        std::getline(in, line);
        return line;
    }
    const char* env = std::getenv("ZEVI_ADMIN_PASSWORD");
    return env ? env : "";
}

// The web service's password: the first line of its file, or the environment.
std::string servicePassword(const CommandLine& c) {
    if (!c.servicePasswordFile.empty()) {
        std::ifstream in(c.servicePasswordFile);
        std::string line;
        std::getline(in, line);
        return line;
    }
    const char* env = std::getenv("ZEVI_SERVICE_PASSWORD");
    return env ? env : "";
}

// A bare file name has no folder and an existing folder keeps its permissions; only a newly made
// folder is set to owner-only access, and create_directories' intermediate folders are not.
void prepareFolder(const std::string& file) {
    auto folder = std::filesystem::path(file).parent_path();
    if (folder.empty() || std::filesystem::exists(folder)) return;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// Exit codes: 0 on success, 1 when the store refuses, 2 for an action this switch has no case for.
int administer(const CommandLine& c) {
    prepareFolder(c.database);
    Store store(c.database, false, adminPassword(c));
    switch (c.action) {
        case CommandLine::Action::CreateAccount: {
            std::string pw = readPassword("Password: ");
            if (!store.createAccount(c.number, pw, c.nickname)) {
                std::cerr << "zevi-server: cannot create account " << c.number
                          << " (taken or not a number)\n";
                return 1;
            }
            std::cout << c.number << "\n";
            return 0;
        }
        case CommandLine::Action::CreateAccountNext: {
            // An empty number means no account was made; nothing is printed on stderr in that
            // case.
            std::string number =
                store.createAccountNextFree(readPassword("Password: "), c.nickname);
            if (number.empty()) return 1;
            std::cout << number << "\n";
            return 0;
        }
        case CommandLine::Action::SetPassword:
            if (!store.setPassword(c.number, readPassword("Password: "))) {
                std::cerr << "zevi-server: no account " << c.number << "\n";
                return 1;
            }
            return 0;
        case CommandLine::Action::SetPoints:
            if (!store.setPoints(c.number, c.points)) {
                std::cerr << "zevi-server: no account " << c.number << "\n";
                return 1;
            }
            return 0;
        case CommandLine::Action::ListAccounts:
            for (const UserRecord& u : store.listAccounts())
                std::cout << u.number << "\t" << u.nicknameUtf8 << "\t" << u.points << "\t"
                          << (u.loginTime == "NULL" ? "offline" : "online since " + u.loginTime)
                          << "\n";
            return 0;
        default:
            return 2;
    }
}

// The certificate and key files TLS uses: the operator's, or the server's
// own beside the database (made when missing). False when there are none.
bool certificateFiles(const CommandLine& c, OwnCertificatePaths& paths, bool* created) {
    // The operator's files are used as given, without being opened here.
    if (!c.tlsCertificate.empty()) {
        paths = {c.tlsCertificate, c.tlsKey};
        if (created) *created = false;
        return true;
    }
    // The server's own certificate sits beside the database, so that folder has to exist first.
    prepareFolder(c.database);
    paths = ownCertificatePaths(c.database);
    std::string error;
    if (!ensureOwnCertificate(paths, c.address, created, &error)) {
        std::cerr << "zevi-server: " << error << "\n";
        return false;
    }
    return true;
}

int printFingerprint(const CommandLine& c) {
    OwnCertificatePaths paths;
    // nullptr: printing the fingerprint does not need to know whether the certificate was just
    // made.
    if (!certificateFiles(c, paths, nullptr)) return 1;
    auto pem = wireline::readTextFile(paths.certificateFile);
    // Empty both when the file cannot be read and when no fingerprint can be taken from its text.
    std::string fingerprint = pem ? wireline::fingerprintOfPem(*pem) : std::string();
    if (fingerprint.empty()) {
        std::cerr << "zevi-server: cannot read the certificate " << paths.certificateFile << "\n";
        return 1;
    }
    std::cout << fingerprint << "\n";
    return 0;
}

int operatorAction(const CommandLine& c) {
    // Each action becomes one request line: "public " plus the text, "newver " plus the text, a
    // tab and the download address, the bare word "reloadtls", or else the raw control line.
    std::string line = c.action == CommandLine::Action::PublicMessage ? "public " + c.text
                       : c.action == CommandLine::Action::NewVersion
                           ? "newver " + c.text + "\t" + c.downloadUrl
                       : c.action == CommandLine::Action::ReloadTls ? std::string("reloadtls")
                                                                    : c.controlLine;
    // The server writes the copy itself, from its own working folder.
    if (line.rfind("backup ", 0) == 0)
        line = "backup " + std::filesystem::absolute(line.substr(7)).lexically_normal().string();
    // Checked before connecting, so a text with a newline never reaches the socket.
    if (line.find('\n') != std::string::npos) {
        std::cerr << "zevi-server: the text must be one line\n";
        return 1;
    }
    std::string answer = ControlSocket::request(c.controlSocket, line);
    // A reloadtls answer starts with "ok " and carries the certificate details after it.
    if (c.action == CommandLine::Action::ReloadTls && answer.rfind("ok ", 0) == 0) {
        std::cout << "zevi-server: certificate " << answer.substr(3) << "\n";
        return 0;
    }
    // "ok" followed by a newline and a body: the body is the output.
    if (answer.rfind("ok\n", 0) == 0) {
        std::cout << answer.substr(3) << "\n";
        return 0;
    }
    // Only a bare "ok" is silent success; any other answer, including an empty one from a failed
    // request, is an error.
    if (answer != "ok") {
        std::cerr << "zevi-server: " << answer << " (is the server running with control socket "
                  << c.controlSocket << "?)\n";
        return 1;
    }
    return 0;
}

// Settings read again on SIGHUP: checked and reported. Pages, lists and
// files of the web root are read per request, so they are current already;
// the other settings take effect at the next start.
using Reload = std::function<void()>;

int serve(const CommandLine& c, const Reload& reload) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Blocking them before any thread starts means no thread takes them by default action, so only
    // the sigtimedwait below receives them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // threads started below inherit the mask

    prepareFolder(c.database);
    prepareFolder(c.controlSocket);
    ServerOptions options;
    options.address = c.address;
    options.port = static_cast<uint16_t>(c.port);
    // On the command line port 0 turns the plain listener off, whereas in ServerOptions 0 means
    // any free port.
    options.plainListener = c.port != 0;
    // The optional ports are set only when non-zero, so 0 leaves TLS and HTTPS off.
    if (c.tlsPort != 0) options.tlsPort = static_cast<uint16_t>(c.tlsPort);
    if (c.httpsPort != 0) options.httpsPort = static_cast<uint16_t>(c.httpsPort);
    bool madeCertificate = false;
    if (options.tlsPort || options.httpsPort) {
        OwnCertificatePaths paths;
        // Without usable certificate files the server does not start at all and the exit code is
        // 1.
        if (!certificateFiles(c, paths, &madeCertificate)) return 1;
        options.tlsCertificateFile = paths.certificateFile;
        options.tlsKeyFile = paths.keyFile;
    }
    options.databasePath = c.database;
    options.sessionTimeoutSeconds = c.sessionTimeout;
    options.offlineMessageLimit = c.offlineLimit;
    options.offlinePerSenderLimit = c.offlineSenderLimit;
    options.loginQueueLimit = c.loginQueue;
    options.loginWaitSeconds = c.loginWait;
    options.connectionsPerAddress = c.perAddress;
    options.maxConnections = c.maxConnections;
    // MiB to bytes, widened to 64 bits before the shift: 64 becomes 67108864.
    options.sendQueueBudgetBytes = int64_t{c.sendBudgetMiB} << 20;
    options.adminPassword = adminPassword(c);
    options.controlSocketPath = c.controlSocket;
    if (c.httpPort != 0) options.httpPort = static_cast<uint16_t>(c.httpPort);
    options.webRoot = c.webRoot.empty() ? defaultWebRoot() : c.webRoot;
    options.serviceAccount = c.serviceAccount;
    // Only a non-empty password replaces the default in ServerOptions.
    if (std::string pw = servicePassword(c); !pw.empty()) options.servicePassword = pw;
    options.registrationsPerMinute = c.registrationsPerMinute;
    // By default a "files" folder beside the database; a database named without a folder puts it
    // in the working folder.
    options.fileStoreRoot =
        c.fileStore.empty() ? (std::filesystem::path(c.database).parent_path() / "files").string()
                            : c.fileStore;
    EmbeddedServer server(options);
    std::string error;
    if (!server.start(&error)) {
        log::error(error);
        return 1;
    }
    if (options.plainListener)
        log::info("messaging on " + c.address + ":" + std::to_string(server.port()));
    if (options.tlsPort)
        log::info("messaging over TLS on " + c.address + ":" + std::to_string(server.tlsPort()));
    log::info("database " + c.database);
    const std::string root =
        options.webRoot.empty() ? " (no web root)" : ", web root " + options.webRoot;
    if (options.httpPort)
        log::info("pages and web service on http://" + c.address + ":" +
                  std::to_string(server.httpPort()) + "/" + root);
    if (options.httpsPort)
        log::info("pages and web service on https://" + c.address + ":" +
                  std::to_string(server.httpsPort()) + "/" + root);
    if (options.tlsPort || options.httpsPort) {
        log::info((madeCertificate ? "made its own certificate " : "certificate ") +
                  options.tlsCertificateFile);
        log::info("certificate SHA-256 fingerprint " + server.certificateFingerprint());
    }
    // A second Store is opened only to look up the administrator's password hash.
    auto admin = Store(c.database, false).findUser(Store::kAdministrator);
    if (admin && admin->passwordHash.empty())
        log::warning(
            "the administrator account 1000 has no password yet; set one with "
            "zevi-server --database " +
            c.database + " --set-password 1000");
#ifdef ZEVI_HAVE_MEDIARELAY
    mediarelay::MediaRelay relay(server.callAuthority(), c.address,
                                 static_cast<uint16_t>(c.mediaPort));
    // A relay that cannot start is logged, but messaging keeps running.
    if (!relay.start())
        log::error("the media relay cannot use UDP port " + std::to_string(c.mediaPort));
    else
        log::info("media relay on UDP " + c.address + ":" + std::to_string(relay.port()));
#endif
    SystemdNotify systemd;
    // Sent only once every listener has started, so the service manager reports the service ready
    // at that point.
    systemd.send("READY=1\nSTATUS=serving");
    // Waits for a signal; pings the watchdog in between while the database answers.
    const auto interval = systemd.watchdogInterval().value_or(std::chrono::hours(1));
    for (;;) {
        timespec wait{};
        wait.tv_sec = static_cast<time_t>(interval.count() / 1000000);
        wait.tv_nsec = static_cast<long>(interval.count() % 1000000) * 1000;
        // Returns the signal number, or -1 when the wait ran out or was interrupted; -1 falls
        // through to the watchdog branch.
        int received = sigtimedwait(&signals, nullptr, &wait);
        if (received == SIGHUP) {
            systemd.send("RELOADING=1");
            // The reload callback only checks and reports the settings; nothing is applied to the
            // running server.
            reload();
            // A renewed certificate takes effect at once.
            std::string reloadError;
            if (options.tlsPort || options.httpsPort) {
                if (server.reloadCertificate(&reloadError))
                    log::info("certificate reloaded, SHA-256 fingerprint " +
                              server.certificateFingerprint());
                else
                    log::warning("certificate not reloaded: " + reloadError);
            }
            systemd.send("READY=1");
        } else if (received == SIGINT || received == SIGTERM) {
            break;
        } else if (systemd.watchdogInterval() && server.healthy()) {
            systemd.send("WATCHDOG=1");
        }
    }
    systemd.send("STOPPING=1");
    log::info("stopping: no new connections; sessions end and unconfirmed messages are kept");
#ifdef ZEVI_HAVE_MEDIARELAY
    // The relay, which holds the server's call authority, stops before the server.
    relay.stop();
#endif
    server.stop();
    log::info("stopped");
    return 0;
}

// The settings file's arguments followed by the command line's, so the
// command line wins; nothing when the file has problems (reported on stderr).
std::optional<std::vector<std::string>> withConfig(const Invocation& call) {
    // Problems are all printed, with the line number when it is above 0; any problem yields
    // nullopt, even with valid lines beside it.
    std::vector<std::string> args;
    if (!call.configPath.empty()) {
        ConfigFile file = readConfigFile(call.configPath);
        for (const ConfigProblem& p : file.problems)
            std::cerr << call.configPath << ":" << (p.line > 0 ? std::to_string(p.line) + ":" : "")
                      << " " << p.message << "\n";
        if (!file.problems.empty()) return std::nullopt;
        args = std::move(file.args);
    }
    args.insert(args.end(), call.args.begin(), call.args.end());
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    // installedConfigPath is passed as the settings file to use when the invocation names none of
    // its own.
    Invocation call =
        splitInvocation(std::vector<std::string>(argv + 1, argv + argc), installedConfigPath());
    if (!call.error.empty()) {
        std::cerr << "zevi-server: " << call.error << "\n";
        return 2;
    }
    auto args = withConfig(call);
    std::string error;
    // Parsing is attempted only when the settings file had no problems.
    auto c = args ? parseCommandLine(*args, error) : std::nullopt;
    if (call.checkOnly) {
        // File problems were already printed by withConfig, so only a parse error is printed here;
        // both cases exit with 1.
        if (args && !c) std::cerr << "zevi-server: " << error << "\n";
        if (!c) return 1;
        std::cout << "zevi-server: "
                  << (call.configPath.empty() ? "no settings file" : call.configPath)
                  << ": settings are valid\n";
        return 0;
    }
    // Here too the file's problems were printed already, so exit 2 without the usage text.
    if (!args) return 2;
    if (!c) {
        std::cerr << "zevi-server: " << error << "\n\n" << usage();
        return 2;
    }
    try {
        switch (c->action) {
            case CommandLine::Action::Help:
                std::cout << usage();
                return 0;
            case CommandLine::Action::Serve:
                // call is captured by reference because it outlives serve in main; the settings at
                // start are copied so every SIGHUP compares against them rather than against the
                // previous reload.
                return serve(*c, [&call, before = *c] {
                    auto again = withConfig(call);
                    std::string problem;
                    auto now = again ? parseCommandLine(*again, problem) : std::nullopt;
                    if (!now)
                        log::error("settings not reloaded: " +
                                   (problem.empty() ? "the settings file has problems" : problem));
                    else if (!(*now == before))
                        log::warning("settings changed; they take effect at the next start");
                    else
                        log::info("settings unchanged; pages and lists are read as asked for");
                });
            case CommandLine::Action::Fingerprint:
                return printFingerprint(*c);
            case CommandLine::Action::PublicMessage:
            case CommandLine::Action::NewVersion:
            case CommandLine::Action::ReloadTls:
            case CommandLine::Action::Control:
                return operatorAction(*c);
            default:
                // Any action not handled above is an account action.
                return administer(*c);
        }
    } catch (const std::exception& e) {
        std::cerr << "zevi-server: " << e.what() << "\n";
        return 1;
    }
}
