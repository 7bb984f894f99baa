// The settings file: every serving option is a key, the command line wins,
// and each problem is reported with its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "CommandLine.h"
#include "ConfigFile.h"

using namespace zeviserver;

namespace {

CommandLine merged(const ConfigFile& file, std::vector<std::string> commandLine) {
    std::vector<std::string> args = file.args;
    args.insert(args.end(), commandLine.begin(), commandLine.end());
    std::string error;
    auto c = parseCommandLine(args, error);
    EXPECT_TRUE(c) << error;
    return c.value_or(CommandLine{});
}

TEST(ConfigFile, SettingsAreTheCommandLineOptionsAndTheCommandLineWins) {
    ConfigFile file = parseConfigText(
        "# zevi-server settings\n"
        "\n"
        "address = 0.0.0.0\n"
        "  port=6000  \r\n"
        "database = \"/var/lib/zevi server/zevi.db\"\n"
        "offline-limit = 50\n"
        "web-root = /srv/www#1\n");  // '#' starts a comment only at the line's start
    ASSERT_TRUE(file.problems.empty()) << file.problems.front().message;
    CommandLine c = merged(file, {"--port", "7000"});
    EXPECT_EQ(c.address, "0.0.0.0");
    EXPECT_EQ(c.port, 7000);
    EXPECT_EQ(c.database, "/var/lib/zevi server/zevi.db");
    EXPECT_EQ(c.controlSocket, "/var/lib/zevi server/control.sock");
    EXPECT_EQ(c.offlineLimit, 50);
    EXPECT_EQ(c.webRoot, "/srv/www#1");
    EXPECT_EQ(c.action, CommandLine::Action::Serve);
    // Without the override the file's value holds.
    EXPECT_EQ(merged(file, {}).port, 6000);
}

TEST(ConfigFile, EachProblemIsReportedWithItsLine) {
    ConfigFile file = parseConfigText(
        "port = 5242\n"               // 1 fine
        "prot = 5242\n"               // 2 unknown key
        "port = 99999\n"              // 3 out of range
        "send-budget = lots\n"        // 4 not a number
        "port = 6000\n"               // 5 set twice
        "= 3\n"                       // 6 no key
        "--port = 1\n"                // 7 written like an option
        "list-accounts = yes\n"       // 8 an action
        "config = /etc/other.conf\n"  // 9 the file cannot name another
        "create-account = 10001\n"    // 10 an action with a value
        "session-timeout\n"           // 11 no value
        "session-timeout = 30\n");    // 12 fine
    std::vector<std::pair<int, std::string>> expected = {
        {2, "unknown key prot"},
        {3, "port: not a number in range: 99999"},
        {4, "send-budget: not a number in range: lots"},
        {5, "port is already set on line 1"},
        {6, "expected \"key = value\""},
        {7, "expected \"key = value\""},
        {8, "list-accounts is not a setting"},
        {9, "config is not a setting"},
        {10, "create-account is not a setting"},
        {11, "session-timeout needs a value"},
    };
    ASSERT_EQ(file.problems.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(file.problems[k].line, expected[k].first);
        EXPECT_EQ(file.problems[k].message, expected[k].second) << "line " << expected[k].first;
    }
    // The valid lines are still read.
    EXPECT_EQ(file.args, (std::vector<std::string>{"--port", "5242", "--session-timeout", "30"}));
}

TEST(ConfigFile, InvocationFindsTheFile) {
    auto dir = std::filesystem::temp_directory_path() /
               ("zevi-conf-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    auto installed = (dir / "zevi-server.conf").string();

    // No file installed: none is read.
    Invocation call = splitInvocation({"--port", "1"}, installed);
    EXPECT_EQ(call.configPath, "");
    EXPECT_EQ(call.args, (std::vector<std::string>{"--port", "1"}));

    std::ofstream(installed) << "port = 2\n";
    call = splitInvocation({"--check-config", "--port", "1"}, installed);
    EXPECT_EQ(call.configPath, installed);
    EXPECT_TRUE(call.checkOnly);
    EXPECT_EQ(call.args, (std::vector<std::string>{"--port", "1"}));
    EXPECT_EQ(readConfigFile(call.configPath).args, (std::vector<std::string>{"--port", "2"}));

    // --config replaces the installed file.
    call = splitInvocation({"--config", "/nowhere/z.conf"}, installed);
    EXPECT_EQ(call.configPath, "/nowhere/z.conf");
    ConfigFile missing = readConfigFile(call.configPath);
    ASSERT_EQ(missing.problems.size(), 1u);
    EXPECT_EQ(missing.problems[0].line, 0);

    EXPECT_FALSE(splitInvocation({"--config"}, installed).error.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
