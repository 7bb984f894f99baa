// zevi-server: the messaging server of the ZEVI messenger, and the
// administration of its accounts.
#include "CommandLine.h"
#include "ControlSocket.h"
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
#include <iostream>

using namespace zeviserver;

namespace {

// One line from standard input, without echo on a terminal.
std::string readPassword(const char* prompt) {
    bool tty = isatty(STDIN_FILENO) != 0;
    termios old{};
    if (tty) {
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::cerr << "\n";
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string adminPassword(const CommandLine& c) {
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

void prepareFolder(const std::string& file) {
    auto folder = std::filesystem::path(file).parent_path();
    if (folder.empty() || std::filesystem::exists(folder)) return;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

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
    if (!c.tlsCertificate.empty()) {
        paths = {c.tlsCertificate, c.tlsKey};
        if (created) *created = false;
        return true;
    }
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
    if (!certificateFiles(c, paths, nullptr)) return 1;
    auto pem = wireline::readTextFile(paths.certificateFile);
    std::string fingerprint = pem ? wireline::fingerprintOfPem(*pem) : std::string();
    if (fingerprint.empty()) {
        std::cerr << "zevi-server: cannot read the certificate " << paths.certificateFile << "\n";
        return 1;
    }
    std::cout << fingerprint << "\n";
    return 0;
}

int operatorAction(const CommandLine& c) {
    std::string line = c.action == CommandLine::Action::PublicMessage ? "public " + c.text
                       : c.action == CommandLine::Action::ReloadTls
                           ? std::string("reloadtls")
                           : "newver " + c.text + "\t" + c.downloadUrl;
    if (line.find('\n') != std::string::npos) {
        std::cerr << "zevi-server: the text must be one line\n";
        return 1;
    }
    std::string answer = ControlSocket::request(c.controlSocket, line);
    if (c.action == CommandLine::Action::ReloadTls && answer.rfind("ok ", 0) == 0) {
        std::cout << "zevi-server: certificate " << answer.substr(3) << "\n";
        return 0;
    }
    if (answer != "ok") {
        std::cerr << "zevi-server: " << answer << " (is the server running with control socket "
                  << c.controlSocket << "?)\n";
        return 1;
    }
    return 0;
}

int serve(const CommandLine& c) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // threads started below inherit the mask

    prepareFolder(c.database);
    prepareFolder(c.controlSocket);
    ServerOptions options;
    options.address = c.address;
    options.port = static_cast<uint16_t>(c.port);
    options.plainListener = c.port != 0;
    if (c.tlsPort != 0) options.tlsPort = static_cast<uint16_t>(c.tlsPort);
    if (c.httpsPort != 0) options.httpsPort = static_cast<uint16_t>(c.httpsPort);
    bool madeCertificate = false;
    if (options.tlsPort || options.httpsPort) {
        OwnCertificatePaths paths;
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
    options.sendQueueBudgetBytes = int64_t{c.sendBudgetMiB} << 20;
    options.adminPassword = adminPassword(c);
    options.controlSocketPath = c.controlSocket;
    if (c.httpPort != 0) options.httpPort = static_cast<uint16_t>(c.httpPort);
    options.webRoot = c.webRoot.empty() ? defaultWebRoot() : c.webRoot;
    options.serviceAccount = c.serviceAccount;
    if (std::string pw = servicePassword(c); !pw.empty()) options.servicePassword = pw;
    options.registrationsPerMinute = c.registrationsPerMinute;
    options.fileStoreRoot =
        c.fileStore.empty() ? (std::filesystem::path(c.database).parent_path() / "files").string()
                            : c.fileStore;
    EmbeddedServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "zevi-server: " << error << "\n";
        return 1;
    }
    if (options.plainListener)
        std::cout << "zevi-server: messaging on " << c.address << ":" << server.port() << "\n";
    if (options.tlsPort)
        std::cout << "zevi-server: messaging over TLS on " << c.address << ":" << server.tlsPort()
                  << "\n";
    std::cout << "zevi-server: database " << c.database << "\n";
    const std::string root =
        options.webRoot.empty() ? " (no web root)" : ", web root " + options.webRoot;
    if (options.httpPort)
        std::cout << "zevi-server: pages and web service on http://" << c.address << ":"
                  << server.httpPort() << "/" << root << "\n";
    if (options.httpsPort)
        std::cout << "zevi-server: pages and web service on https://" << c.address << ":"
                  << server.httpsPort() << "/" << root << "\n";
    if (options.tlsPort || options.httpsPort)
        std::cout << "zevi-server: "
                  << (madeCertificate ? "made its own certificate " : "certificate ")
                  << options.tlsCertificateFile << "\n"
                  << "zevi-server: certificate SHA-256 fingerprint "
                  << server.certificateFingerprint() << "\n";
    auto admin = Store(c.database, false).findUser(Store::kAdministrator);
    if (admin && admin->passwordHash.empty())
        std::cout
            << "zevi-server: the administrator account 1000 has no password yet; set one with\n"
            << "  zevi-server --database " << c.database << " --set-password 1000\n";
#ifdef ZEVI_HAVE_MEDIARELAY
    mediarelay::MediaRelay relay(server.callAuthority(), c.address,
                                 static_cast<uint16_t>(c.mediaPort));
    if (!relay.start())
        std::cerr << "zevi-server: the media relay cannot use UDP port " << c.mediaPort << "\n";
    else
        std::cout << "zevi-server: media relay on UDP " << c.address << ":" << relay.port() << "\n";
#endif
    std::cout << std::flush;
    int received = 0;
    while (sigwait(&signals, &received) == 0 && received == SIGHUP) {
        std::string reloadError;
        if (server.reloadCertificate(&reloadError))
            std::cout << "zevi-server: certificate reloaded, SHA-256 fingerprint "
                      << server.certificateFingerprint() << std::endl;
        else
            std::cerr << "zevi-server: certificate not reloaded: " << reloadError << std::endl;
    }
    std::cout << "zevi-server: stopping\n";
#ifdef ZEVI_HAVE_MEDIARELAY
    relay.stop();
#endif
    server.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto c = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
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
                return serve(*c);
            case CommandLine::Action::Fingerprint:
                return printFingerprint(*c);
            case CommandLine::Action::PublicMessage:
            case CommandLine::Action::NewVersion:
            case CommandLine::Action::ReloadTls:
                return operatorAction(*c);
            default:
                return administer(*c);
        }
    } catch (const std::exception& e) {
        std::cerr << "zevi-server: " << e.what() << "\n";
        return 1;
    }
}
