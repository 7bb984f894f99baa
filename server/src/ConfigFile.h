#pragma once
// The configuration file of zevi-server: one setting per line, "key = value",
// where each key is a command-line option without its leading "--". Lines
// starting with '#' and blank lines are ignored. Every line is checked by the
// command line's own parser, so each serving option the program takes is a
// valid key and nothing else is.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeviserver {

struct ConfigProblem {
    int line = 0;  // 0: the file as a whole
    std::string message;
};

struct ConfigFile {
    std::vector<std::string> args;  // "--key", "value", ... in file order
    std::vector<ConfigProblem> problems;
};

ConfigFile parseConfigText(std::string_view text);
// Reads and parses the file; one problem on line 0 when it cannot be read.
ConfigFile readConfigFile(const std::string& path);

// The program's arguments with the configuration file taken out of them.
struct Invocation {
    std::vector<std::string> args;  // command line less --config/--check-config
    std::string configPath;         // empty: no file
    bool checkOnly = false;         // --check-config
    std::string error;              // --config without a value
};

// Splits --config FILE and --check-config off the arguments. Without
// --config, `installedConfig` is used when it names an existing file.
Invocation splitInvocation(const std::vector<std::string>& args,
                           const std::string& installedConfig);

// The configuration file to read when none is given: the system one when the
// program runs from the folder it was installed to; empty otherwise.
std::string installedConfigPath();

}  // namespace zeviserver
