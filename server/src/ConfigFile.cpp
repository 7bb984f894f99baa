/*
 * Reads the settings file into the same "--key value" argument list the command line uses,
 * checking each line by running it alone through parseCommandLine. parseConfigText walks the text
 * line by line, collecting valid pairs in file order and a numbered problem for each bad, reserved
 * or repeated line. readConfigFile hands it a whole file. splitInvocation takes --config and
 * --check-config out of the real arguments and chooses the file, falling back to
 * installedConfigPath's result when that file exists.
 */
#include "ConfigFile.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "CommandLine.h"

namespace zeviserver {

namespace {

// Removing '\r' lets files with CRLF line ends parse like plain ones. A line of only blanks gives
// an empty view.
std::string_view trim(std::string_view s) {
    const char* space = " \t\r";
    auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

// Keys that are no settings: the file cannot name itself, ask for help, or
// run an action.
bool reservedKey(std::string_view key) {
    // parseCommandLine does not know "config" or "check-config", so without this check they would
    // be reported as unknown keys rather than as not settings.
    return key == "config" || key == "check-config" || key == "help" || key == "h";
}

// Checks one "--key value" pair with the command-line parser; the problem,
// or empty when the pair is a valid serving setting.
std::string checkSetting(const std::string& key, const std::vector<std::string>& pair) {
    std::string error;
    // The certificate and its key are only valid together: each is checked
    // with a stand-in for the other (the whole file is checked together later).
    std::vector<std::string> args = pair;
    if (key == "tls-cert") args.insert(args.end(), {"--tls-key", "key.pem"});
    if (key == "tls-key") args.insert(args.end(), {"--tls-cert", "cert.pem"});
    auto parsed = parseCommandLine(args, error);
    // A lone setting leaves the action at Serve. Keys for actions switch it, or fail a later rule
    // such as --nickname being required.
    if (parsed && parsed->action == CommandLine::Action::Serve) return {};
    // For example, "colour = red" gives "unknown key colour". A value error such as "--port: not a
    // number in range: x" loses its leading dashes and becomes "port: ...".
    if (error == "unknown option " + pair[0]) return "unknown key " + key;
    // A problem with this option's own value.
    if (!parsed && error.rfind(pair[0], 0) == 0 && error.size() > pair[0].size() &&
        (error[pair[0].size()] == ':' || error[pair[0].size()] == ' '))
        return error.substr(2);
    // An action, or an option that is not used alone.
    return key + " is not a setting";
}

}  // namespace

ConfigFile parseConfigText(std::string_view text) {
    ConfigFile out;
    std::map<std::string, int> seen;  // key -> line it was set on
    int lineNumber = 0;
    // Every line counts toward lineNumber, blank and comment lines included, so reported numbers
    // match an editor. Text after the final newline is still read as a line.
    while (!text.empty()) {
        ++lineNumber;
        auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        auto equals = line.find('=');
        std::string key(trim(line.substr(0, equals)));
        std::string_view value =
            equals == std::string_view::npos ? std::string_view() : trim(line.substr(equals + 1));
        // Only one surrounding pair of quotes is removed; the spaces inside are kept.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        auto problem = [&](std::string message) {
            out.problems.push_back(ConfigProblem{lineNumber, std::move(message)});
        };
        // "--port = 1" is rejected: keys are written without their dashes.
        if (key.empty() || key.front() == '-') {
            problem("expected \"key = value\"");
            continue;
        }
        if (reservedKey(key)) {
            problem(key + " is not a setting");
            continue;
        }
        std::vector<std::string> pair{"--" + key};
        if (equals != std::string_view::npos) pair.emplace_back(value);
        if (std::string error = checkSetting(key, pair); !error.empty()) {
            problem(error);
            continue;
        }
        if (auto [it, fresh] = seen.emplace(key, lineNumber); !fresh) {
            problem(key + " is already set on line " + std::to_string(it->second));
            continue;
        }
        out.args.insert(out.args.end(), pair.begin(), pair.end());
    }
    return out;
}

ConfigFile readConfigFile(const std::string& path) {
    // Binary mode keeps any '\r', which trim then removes. The whole file is read at once.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ConfigFile out;
        out.problems.push_back(ConfigProblem{0, "cannot read the file"});
        return out;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseConfigText(text.str());
}

Invocation splitInvocation(const std::vector<std::string>& args,
                           const std::string& installedConfig) {
    Invocation out;
    bool given = false;
    // A later --config replaces an earlier one. "--config ''" still counts as given, so no file is
    // read, not even the installed one.
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "--check-config") {
            out.checkOnly = true;
        } else if (args[k] == "--config") {
            if (k + 1 >= args.size()) {
                out.error = "--config needs a value";
                return out;
            }
            out.configPath = args[++k];
            given = true;
        } else {
            out.args.push_back(args[k]);
        }
    }
    std::error_code ec;
    // The error_code overload makes an unreachable path count as absent instead of throwing.
    if (!given && !installedConfig.empty() && std::filesystem::is_regular_file(installedConfig, ec))
        out.configPath = installedConfig;
    return out;
}

std::string installedConfigPath() {
#if defined(ZEVI_INSTALL_BINDIR) && defined(ZEVI_INSTALL_SYSCONFDIR)
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The system file is used only when the running executable, found through Linux's
    // /proc/self/exe, lies directly in the install bin folder; a build run from elsewhere reads no
    // file.
    if (ec || exe.parent_path() != std::filesystem::path(ZEVI_INSTALL_BINDIR)) return {};
    return std::string(ZEVI_INSTALL_SYSCONFDIR) + "/zevi/zevi-server.conf";
#else
    return {};
#endif
}

}  // namespace zeviserver
