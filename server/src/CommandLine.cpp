/*
 * Turns the program's argument list into one CommandLine value. Each option either stores its
 * value, with numbers checked against a range, or picks the single action the run performs; Serve
 * is the default when no action is given. After the last argument, rules that span several options
 * are checked, and missing paths are filled in: the database from XDG_DATA_HOME or HOME, the
 * control socket beside the database. Parsing stops at the first problem, leaving a message in
 * error and returning no result.
 */
#include "CommandLine.h"

#include <cstdlib>
#include <limits>

namespace zeviserver {

namespace {
// Accepts only text that std::stol reads completely. "80x" fails because used stops short of the
// size, while " 80" or "+80" pass because stol skips leading whitespace and takes a sign. Empty or
// too-large text throws and is caught as false. On failure out is left unchanged. For example,
// "70000" against a high of 65535 is rejected.
bool toInt(const std::string& text, int low, int high, int& out) {
    try {
        size_t used = 0;
        long v = std::stol(text, &used);
        if (used != text.size() || v < low || v > high) return false;
        out = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

// The defaults in this text are plain literals, not read from CommandLine, so changing a default
// in CommandLine.h leaves the help text as it was.
std::string usage() {
    return R"(Usage: zevi-server [options]

Runs the ZEVI messaging server, or administers its accounts.

Serving:
  --address ADDR            listen address (default 127.0.0.1)
  --port N                  TCP port of the messaging service (default 5242; 0 = off)
  --tls-port N              the messaging service inside TLS (default 5243; 0 = off)
  --media-port N            UDP port of the media relay (default 8000)
  --http-port N             TCP port of the pages and the web service (default 8080; 0 = off)
  --https-port N            the same over HTTPS (default 8443; 0 = off)
  --tls-cert FILE           certificate (PEM, with its chain) of both TLS ports
  --tls-key FILE            its private key (PEM); without these two the server
                            makes its own certificate on first start, beside the
                            database (server-cert.pem, server-key.pem)
  --web-root DIR            folder of the pages and files served over HTTP
                            (default: the folder "web" beside the program)
  --database FILE           SQLite database (default $XDG_DATA_HOME/zevi-server/zevi.db)
  --control-socket PATH     operator socket (default: control.sock beside the database)
  --session-timeout SEC     close logged-in sessions silent this long (default 90)
  --offline-limit N         messages kept per offline account (default 200)
  --offline-sender-limit N  of those, at most N from any one sender (default 50)
  --login-queue N           logins waiting for their password check; more are
                            refused at once (default 16384)
  --login-wait SEC          close connections that opened the messenger but
                            called nothing (login dialog open) after this (default 1800)
  --connections-per-address N   (default 64)
  --max-connections N       (default 0: the open-file limit less a reserve)
  --send-budget MIB         memory for clients that stop reading, in all; the
                            largest queues are dropped first (default 64)
  --service-account NAME    account every web-service call carries (default zevisvc)
  --service-password-file F its password, first line of F (default: the variable
                            ZEVI_SERVICE_PASSWORD, else the clients' default zv42)
  --registrations-per-minute N  new accounts one address may register per minute (default 3)
  --file-store DIR          folder of the accounts' files (default: files beside the database)
  --admin-password-file F   password of the administrator account 1000 when the
                            database is created (or set ZEVI_ADMIN_PASSWORD)

Accounts (work on the database, then exit; passwords are read from standard input):
  --create-account NUMBER --nickname NAME
  --create-account-next --nickname NAME     prints the new account number
  --set-password NUMBER
  --set-points NUMBER POINTS
  --list-accounts

Operator actions on the running server (through its control socket):
  --public-message TEXT
  --new-version VERSION [--download-url URL]
  --list-sessions           one line per connection: account, state, address,
                            seconds online
  --kick NUMBER             ends the account's session
  --ban NUMBER              the account cannot log in; its session ends
  --unban NUMBER
  --delete-account NUMBER   ends the session and deletes the account with its
                            friendships and kept messages
  --backup FILE             consistent copy of the database while the server
                            runs (FILE must be writable by the server's user)
  --reload-tls              read the certificate and key again (as SIGHUP does)

Configuration:
  --config FILE             settings file, one "option = value" per line (each
                            serving option above without its "--"); the command
                            line overrides it. Installed: /etc/zevi/zevi-server.conf
  --check-config            checks the settings file and the options, reports
                            each problem with its line number, exits 1 on any

  --fingerprint             prints the SHA-256 fingerprint of the certificate
                            (making the server's own first when there is none)

  --help                    this text
)";
}

// An empty variable counts as unset. XDG_DATA_HOME=/d gives /d/zevi-server/zevi.db. Without it,
// HOME=/h gives /h/.local/share/zevi-server/zevi.db. With neither, the path is relative:
// ./zevi-server/zevi.db.
std::string defaultDatabasePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // base and middle test the same conditions in the same order, so the ".local/share" part is
    // added only when HOME supplied the base.
    std::string_view base = xdg && *xdg ? xdg : home && *home ? home : ".";
    std::string_view middle = xdg && *xdg ? "" : home && *home ? "/.local/share" : "";
    std::string path;
    for (std::string_view part : {base, middle, std::string_view("/zevi-server/zevi.db")})
        path.append(part);
    return path;
}

// A single left-to-right pass, so repeating a setting keeps its last value: "--port 1 --port 2"
// gives port 2. Settings and the action may come in any order.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args,
                                            std::string& error) {
    CommandLine c;
    // Serve means "no action chosen yet". Naming the same action twice is accepted, but a second,
    // different action is an error.
    auto setAction = [&](CommandLine::Action a) {
        if (c.action != CommandLine::Action::Serve && c.action != a) {
            error = "only one action at a time";
            return false;
        }
        c.action = a;
        return true;
    };
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        // Takes the next argument as the value even when it starts with "--": "--address --port"
        // sets the address to "--port". Advancing k makes the outer loop skip the value.
        auto value = [&](std::string& out) {
            if (k + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++k];
            return true;
        };
        // The error formats "--x needs a value" and "--x: not a number in range: v" begin with the
        // option followed by a space or a colon. ConfigFile's checkSetting relies on exactly that
        // to report a line's own value problem.
        auto number = [&](int low, int high, int& out) {
            std::string text;
            if (!value(text)) return false;
            if (!toInt(text, low, high, out)) {
                error = a + ": not a number in range: " + text;
                return false;
            }
            return true;
        };
        // An operator request with its argument, if it takes one.
        auto control = [&](const char* verb, bool takesValue) {
            // This check is needed because setAction lets the same action repeat. Without it,
            // "--kick 5 --ban 6" would both pass as Control, and the second would silently
            // overwrite controlLine.
            if (c.action == CommandLine::Action::Control) {
                error = "only one action at a time";
                return false;
            }
            std::string argument;
            if (!setAction(CommandLine::Action::Control) || (takesValue && !value(argument)))
                return false;
            // For example, "--kick 1234" becomes "kick 1234", and "--list-sessions" becomes just
            // "sessions".
            c.controlLine = takesValue ? std::string(verb) + " " + argument : verb;
            return true;
        };
        bool ok = true;
        if (a == "--help" || a == "-h")
            ok = setAction(CommandLine::Action::Help);
        else if (a == "--address")
            ok = value(c.address);
        else if (a == "--port")
            ok = number(0, 65535, c.port);
        else if (a == "--media-port")
            ok = number(0, 65535, c.mediaPort);
        else if (a == "--http-port")
            ok = number(0, 65535, c.httpPort);
        else if (a == "--tls-port")
            ok = number(0, 65535, c.tlsPort);
        else if (a == "--https-port")
            ok = number(0, 65535, c.httpsPort);
        else if (a == "--tls-cert")
            ok = value(c.tlsCertificate);
        else if (a == "--tls-key")
            ok = value(c.tlsKey);
        else if (a == "--reload-tls")
            ok = setAction(CommandLine::Action::ReloadTls);
        else if (a == "--fingerprint")
            ok = setAction(CommandLine::Action::Fingerprint);
        else if (a == "--web-root")
            ok = value(c.webRoot);
        else if (a == "--database")
            ok = value(c.database);
        else if (a == "--control-socket")
            ok = value(c.controlSocket);
        else if (a == "--session-timeout")
            ok = number(1, 86400, c.sessionTimeout);
        else if (a == "--offline-limit")
            ok = number(0, 100000, c.offlineLimit);
        else if (a == "--offline-sender-limit")
            ok = number(1, 100000, c.offlineSenderLimit);
        else if (a == "--login-queue")
            ok = number(1, 1000000, c.loginQueue);
        else if (a == "--login-wait")
            ok = number(1, 86400 * 7, c.loginWait);
        else if (a == "--connections-per-address")
            ok = number(1, 1000000, c.perAddress);
        else if (a == "--max-connections")
            ok = number(0, 10000000, c.maxConnections);
        else if (a == "--send-budget")
            ok = number(1, 1 << 20, c.sendBudgetMiB);
        else if (a == "--admin-password-file")
            ok = value(c.adminPasswordFile);
        else if (a == "--service-account")
            ok = value(c.serviceAccount);
        else if (a == "--service-password-file")
            ok = value(c.servicePasswordFile);
        else if (a == "--registrations-per-minute")
            ok = number(0, 100000, c.registrationsPerMinute);
        else if (a == "--file-store")
            ok = value(c.fileStore);
        else if (a == "--nickname")
            ok = value(c.nickname);
        else if (a == "--download-url")
            ok = value(c.downloadUrl);
        else if (a == "--create-account")
            ok = setAction(CommandLine::Action::CreateAccount) && value(c.number);
        else if (a == "--create-account-next")
            ok = setAction(CommandLine::Action::CreateAccountNext);
        else if (a == "--set-password")
            ok = setAction(CommandLine::Action::SetPassword) && value(c.number);
        else if (a == "--list-accounts")
            ok = setAction(CommandLine::Action::ListAccounts);
        else if (a == "--set-points")
            ok = setAction(CommandLine::Action::SetPoints) && value(c.number) &&
                 number(0, std::numeric_limits<int>::max(), c.points);
        else if (a == "--public-message")
            ok = setAction(CommandLine::Action::PublicMessage) && value(c.text);
        else if (a == "--new-version")
            ok = setAction(CommandLine::Action::NewVersion) && value(c.text);
        else if (a == "--list-sessions")
            ok = control("sessions", false);
        else if (a == "--kick")
            ok = control("kick", true);
        else if (a == "--ban")
            ok = control("ban", true);
        else if (a == "--unban")
            ok = control("unban", true);
        else if (a == "--delete-account")
            ok = control("delete", true);
        else if (a == "--backup")
            ok = control("backup", true);
        else {
            // The lambdas set their own messages, so only this branch writes error directly.
            error = "unknown option " + a;
            ok = false;
        }
        // Stops at the first failing option; later arguments are never looked at.
        if (!ok) return std::nullopt;
    }
    bool needsNickname = c.action == CommandLine::Action::CreateAccount ||
                         c.action == CommandLine::Action::CreateAccountNext;
    // An empty path counts as not given, so "--tls-cert ''" alone passes if --tls-key is also
    // missing or empty.
    if (c.tlsCertificate.empty() != c.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    // Only serving needs a listener; account and operator actions run with both messaging ports at
    // 0.
    if (c.action == CommandLine::Action::Serve && c.port == 0 && c.tlsPort == 0) {
        error = "both messaging ports are off";
        return std::nullopt;
    }
    if (needsNickname && c.nickname.empty()) {
        error = "--nickname is required";
        return std::nullopt;
    }
    // Filled in only after all options are read, so --database anywhere on the line wins over the
    // environment.
    if (c.database.empty()) c.database = defaultDatabasePath();
    // The socket goes in the database's folder. "/var/lib/zevi/zevi.db" gives
    // "/var/lib/zevi/control.sock", "zevi.db" gives "./control.sock", and "/zevi.db" gives
    // "/control.sock", since the slash at 0 leaves an empty prefix.
    if (c.controlSocket.empty()) {
        auto slash = c.database.find_last_of('/');
        c.controlSocket =
            (slash == std::string::npos ? std::string(".") : c.database.substr(0, slash)) +
            "/control.sock";
    }
    return c;
}

}  // namespace zeviserver
