// /metrics and /healthz of a running server, read as a monitoring system
// reads them: the page is checked against the text format's rules, then its
// figures against what the clients did.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "WireClient.h"
#include "zeviserver/EmbeddedServer.h"

using namespace zeviserver;
using zeviserver::test::WireClient;

namespace {

// Per-name state collected while parsing. An empty type means no TYPE line has been seen yet,
// which is what the second-TYPE and HELP-after-TYPE checks test.
struct Family {
    std::string type;
    bool help = false;
};

// Parses the Prometheus text format strictly: every sample belongs to a
// family whose TYPE came first, counters end in _total, a series appears
// once, histogram buckets grow with `le` and end in +Inf equal to _count.
// Returns series ("name{labels}") -> value; failures are test failures.
std::map<std::string, double> parseExposition(const std::string& text) {
    // HELP must have at least one non-space character after the name, so a HELP line with empty
    // text does not match here and fails below as a line outside the format.
    static const std::regex help(R"re(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) \S.*)re");
    static const std::regex type(
        R"re(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram))re");
    // Groups: 1 is the name, 2 the braced label set, 5 the value. A label value may not contain a
    // quote, backslash or newline, so escaped label values fail as lines outside the format.
    static const std::regex sample(
        R"re(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="[^"\\\n]*"(,[a-zA-Z_][a-zA-Z0-9_]*="[^"\\\n]*")*)\})? (\S+))re");
    std::map<std::string, Family> families;
    std::map<std::string, double> series;
    // Samples are checked against the family of the latest TYPE line. Before any TYPE this is
    // empty, and since a sample name has at least one character, any such sample fails the belongs
    // check.
    std::string current;  // the family the samples belong to now
    EXPECT_TRUE(!text.empty() && text.back() == '\n') << "the page ends with a newline";
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::smatch m;
        if (std::regex_match(line, m, help)) {
            EXPECT_FALSE(families[m[1]].help) << "second HELP on line " << number;
            EXPECT_TRUE(families[m[1]].type.empty()) << "HELP after TYPE on line " << number;
            families[m[1]].help = true;
        } else if (std::regex_match(line, m, type)) {
            Family& f = families[m[1]];
            EXPECT_TRUE(f.type.empty()) << "second TYPE on line " << number;
            f.type = m[2];
            current = m[1];
            if (f.type == "counter") {
                EXPECT_TRUE(current.ends_with("_total")) << current;
            }
        } else if (std::regex_match(line, m, sample)) {
            std::string name = m[1];
            const Family& f = families[current];
            bool belongs = name == current;
            // A histogram accepts only the three suffixed names and not its bare name; for
            // example, family zevi_login_duration_seconds accepts
            // zevi_login_duration_seconds_count.
            if (f.type == "histogram")
                belongs = name == current + "_bucket" || name == current + "_sum" ||
                          name == current + "_count";
            EXPECT_TRUE(belongs) << "sample of another family on line " << number << ": " << line;
            char* end = nullptr;
            std::string valueText = m[5];
            // The whole value must be consumed. "+Inf" parses to infinity and passes; NaN is
            // refused.
            double value = std::strtod(valueText.c_str(), &end);
            EXPECT_TRUE(end && *end == '\0' && !std::isnan(value)) << "value on line " << number;
            // Only counters and the bucket and count samples must be non-negative; gauges and _sum
            // may go below zero.
            if (f.type == "counter" || name.ends_with("_bucket") || name.ends_with("_count")) {
                EXPECT_GE(value, 0) << line;
            }
            // The key is the name plus the label text exactly as written, so the same labels in a
            // different order would make a different series.
            std::string key = name + (m[2].matched ? std::string(m[2]) : std::string());
            EXPECT_TRUE(series.emplace(key, value).second) << "series twice: " << key;
        } else {
            ADD_FAILURE() << "line " << number << " is not in the text format: " << line;
        }
    }
    for (const auto& [name, f] : families) {
        EXPECT_TRUE(f.help && !f.type.empty()) << name << " lacks HELP or TYPE";
        if (f.type != "histogram") continue;
        // Buckets per label set, in page order, must not shrink.
        std::map<std::string, std::vector<std::pair<std::string, double>>> buckets;
        // Matches the text from "{" onward and requires le to be the last label. Group 1 is the
        // labels before it without the comma: {kind="other",le="0.5"} gives kind="other" and 0.5,
        // while {le="0.5"} gives an empty group 1.
        static const std::regex bucket(R"re(\{(.*?),?le="([^"]+)"\})re");
        for (const auto& [key, value] : series) {
            // rfind at position 0 is a prefix test.
            if (key.rfind(name + "_bucket{", 0) != 0) continue;
            std::smatch b;
            // 7 is the length of "_bucket", so labels starts at the opening brace.
            std::string labels = key.substr(name.size() + 7);
            if (!std::regex_match(labels, b, bucket)) {
                ADD_FAILURE() << "bucket without le: " << key;
                continue;
            }
            // Buckets are grouped by their other labels, so each label set is checked as its own
            // histogram.
            buckets[b[1]].emplace_back(b[2], value);
        }
        EXPECT_FALSE(buckets.empty()) << name;
        for (auto& [labels, list] : buckets) {
            // The series map is in string order, where "10" comes before "2", so the buckets are
            // re-sorted by numeric le with "+Inf" last.
            std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
                return (a.first == "+Inf" ? INFINITY : std::stod(a.first)) <
                       (b.first == "+Inf" ? INFINITY : std::stod(b.first));
            });
            // Buckets are cumulative, so each count is at least the one before it.
            for (size_t k = 1; k < list.size(); ++k) EXPECT_LE(list[k - 1].second, list[k].second);
            EXPECT_EQ(list.back().first, "+Inf") << name << " " << labels;
            // Braces are added only when there are other labels, which gives
            // zevi_web_call_duration_seconds_count{kind="other"} or a plain
            // zevi_login_duration_seconds_count.
            std::string countKey =
                name + "_count" + (labels.empty() ? std::string() : "{" + labels + "}");
            EXPECT_EQ(list.back().second, series[countKey]) << countKey;
        }
    }
    return series;
}

TEST(Metrics, PageFollowsTheFormatAndCountsWhatClientsDid) {
    ServerOptions o;
    // Port 0 for both listeners; the ports actually bound are read back through port() and
    // httpPort().
    o.port = 0;
    o.httpPort = 0;
    o.fastPasswordHashing = true;
    EmbeddedServer server(o);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    for (const char* n : {"10001", "10002", "10003"}) ASSERT_TRUE(server.createAccount(n, "pw", n));
    server.addFriend("10001", "10002", "");
    server.addFriend("10001", "10003", "");

    WireClient a(server.port()), b(server.port()), stranger(server.port());
    ASSERT_TRUE(a.open() && b.open() && stranger.open());
    ASSERT_TRUE(a.login("10001", "pw"));
    ASSERT_TRUE(b.login("10002", "pw"));
    // The stranger's connection stays open after the refused login, which is why one session is
    // expected as "connected".
    EXPECT_FALSE(stranger.login("10003", "wrong"));
    // 10002 is online and 10003 never logs in, which yields one delivered and one kept-offline
    // message.
    ASSERT_EQ(a.call("KUMsg", {Value::s("10002"), Value::i(0), Value::b("online")}), 1);
    ASSERT_EQ(a.call("KUMsg", {Value::s("10003"), Value::i(0), Value::b("kept")}), 1);

    httplib::Client http("127.0.0.1", server.httpPort());
    auto health = http.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    // A web-service call of a kind the server does not know is counted as "other".
    auto soap = http.Post("/VovuZorive.asmx", "<not soap/>", "text/xml");
    ASSERT_TRUE(soap);

    auto page = http.Get("/metrics");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // Prefix test: the Content-Type must begin with the exposition format version.
    EXPECT_EQ(page->get_header_value("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u);
    auto m = parseExposition(page->body);
    // Traced from the steps above: two logins succeed and one fails, so the duration count is 3,
    // since every attempt is timed.
    const std::map<std::string, double> expected = {
        {"zevi_sessions{state=\"online\"}", 2},
        {"zevi_sessions{state=\"connected\"}", 1},
        {"zevi_sessions{state=\"logging_in\"}", 0},
        {"zevi_logins_total", 2},
        {"zevi_login_failures_total", 1},
        {"zevi_login_duration_seconds_count", 3},
        {"zevi_messages_delivered_total", 1},
        {"zevi_messages_kept_offline_total", 1},
        {"zevi_offline_messages", 1},
        {"zevi_calls_relayed_total", 0},
        {"zevi_web_calls_total{kind=\"other\"}", 1},
        {"zevi_web_calls_total{kind=\"GetSQL\"}", 0},
        {"zevi_web_call_duration_seconds_count{kind=\"other\"}", 1},
        {"zevi_send_budget_limit_bytes", 64 << 20},
    };
    for (const auto& [key, value] : expected) {
        // Presence is asserted first because m[key] on a missing key would insert 0 and hide the
        // absence.
        ASSERT_TRUE(m.count(key)) << key;
        EXPECT_EQ(m[key], value) << key;
    }
    // The bytes in use depend on timing, so only the sign is checked.
    EXPECT_GE(m["zevi_send_budget_used_bytes"], 0);
}

}  // namespace
