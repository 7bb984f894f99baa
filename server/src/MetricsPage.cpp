/*
 * Renders the server's counters and a snapshot of its state as a Prometheus text page. A Page
 * object appends to one string: family writes a metric's HELP and TYPE header, the sample
 * overloads turn a number into text and append one line, and histogram expands a latency snapshot
 * into bucket lines plus sum and count. renderMetrics calls these in a fixed order and takes the
 * finished text once at the end.
 */
#include "MetricsPage.h"

#include <cstdio>

namespace zeviserver {

namespace {

class Page {
public:
    void family(const char* name, const char* type, const char* help) {
        out_ += "# HELP ";
        out_ += name;
        out_ += ' ';
        out_ += help;
        out_ += "\n# TYPE ";
        out_ += name;
        out_ += ' ';
        out_ += type;
        out_ += '\n';
    }
    // %.17g prints enough significant digits for the text to read back as the same double, and
    // whole values print without a decimal point, e.g. 2.0 as 2.
    void sample(const std::string& name, const std::string& labels, double value) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", value);
        sample(name, labels, std::string(number));
    }
    // Separate integer overloads let the uint64_t counters and int64_t state fields print exactly,
    // without passing through double.
    void sample(const std::string& name, const std::string& labels, uint64_t value) {
        sample(name, labels, std::to_string(value));
    }
    void sample(const std::string& name, const std::string& labels, int64_t value) {
        sample(name, labels, std::to_string(value));
    }
    // `labels` without braces, e.g. kind="GetSQL"; empty for none.
    void histogram(const std::string& name, const std::string& labels,
                   const LatencyHistogram::Snapshot& h) {
        // Each bucket line gets the caller's labels followed by le, e.g. kind="GetSQL",le="...";
        // with no labels only le appears.
        const std::string prefix = labels.empty() ? std::string() : labels + ",";
        for (size_t k = 0; k < LatencyHistogram::kBounds.size(); ++k) {
            char bound[32];
            std::snprintf(bound, sizeof bound, "%g", LatencyHistogram::kBounds[k]);
            sample(name + "_bucket", prefix + "le=\"" + bound + "\"", h.cumulative[k]);
        }
        // The +Inf bucket has to equal the total count, so it is written from count rather than
        // from a bound.
        sample(name + "_bucket", prefix + "le=\"+Inf\"", h.count);
        sample(name + "_sum", labels, h.sumSeconds);
        sample(name + "_count", labels, h.count);
    }
    // Moves the text out, so a page is taken once, after all its lines are written.
    std::string take() { return std::move(out_); }

private:
    // Every line comes through here: name, the labels in braces when there are any, a space and
    // the value, e.g. zevi_sessions{state="online"} 3.
    void sample(const std::string& name, const std::string& labels, const std::string& value) {
        out_ += name;
        if (!labels.empty()) out_ += "{" + labels + "}";
        out_ += ' ';
        out_ += value;
        out_ += '\n';
    }
    std::string out_;
};

// Relaxed loads read each counter on its own, so two counters on one page need not reflect the
// same instant.
uint64_t read(const std::atomic<uint64_t>& counter) {
    return counter.load(std::memory_order_relaxed);
}

}  // namespace

// Each family's header is written once, before all of its samples; that is why web calls and their
// durations use two separate loops over the kinds rather than one.
std::string renderMetrics(const ServerMetrics& m, const MetricsState& s) {
    Page page;
    page.family("zevi_sessions", "gauge", "Connections to the messenger by state.");
    page.sample("zevi_sessions", "state=\"connected\"", s.connected);
    page.sample("zevi_sessions", "state=\"logging_in\"", s.loggingIn);
    page.sample("zevi_sessions", "state=\"online\"", s.online);
    page.family("zevi_logins_total", "counter", "Logins that succeeded.");
    page.sample("zevi_logins_total", "", read(m.logins));
    page.family("zevi_login_failures_total", "counter",
                "Logins refused (wrong password, unknown or banned account, queue full).");
    page.sample("zevi_login_failures_total", "", read(m.failedLogins));
    page.family("zevi_login_duration_seconds", "histogram",
                "Time from a login request to its answer, the password check included.");
    page.histogram("zevi_login_duration_seconds", "", m.loginDuration.snapshot());
    page.family("zevi_messages_delivered_total", "counter", "Messages sent to an online client.");
    page.sample("zevi_messages_delivered_total", "", read(m.messagesDelivered));
    page.family("zevi_messages_kept_offline_total", "counter",
                "Messages written to the offline store.");
    page.sample("zevi_messages_kept_offline_total", "", read(m.messagesKeptOffline));
    page.family("zevi_offline_messages", "gauge", "Messages waiting in the offline store.");
    page.sample("zevi_offline_messages", "", s.offlineStored);
    page.family("zevi_send_budget_used_bytes", "gauge",
                "Bytes queued for clients that read slower than they are sent to.");
    page.sample("zevi_send_budget_used_bytes", "", s.sendBudgetUsed);
    page.family("zevi_send_budget_limit_bytes", "gauge", "The budget for those bytes.");
    page.sample("zevi_send_budget_limit_bytes", "", s.sendBudgetLimit);
    page.family("zevi_calls_relayed_total", "counter", "Calls the callee accepted.");
    page.sample("zevi_calls_relayed_total", "", read(m.callsRelayed));
    page.family("zevi_web_calls_total", "counter", "Web-service calls by kind.");
    for (size_t k = 0; k < ServerMetrics::kWebKinds.size(); ++k)
        page.sample("zevi_web_calls_total",
                    "kind=\"" + std::string(ServerMetrics::kWebKinds[k]) + "\"",
                    read(m.web(k).calls));
    page.family("zevi_web_call_duration_seconds", "histogram",
                "Time to answer a web-service call, by kind.");
    for (size_t k = 0; k < ServerMetrics::kWebKinds.size(); ++k)
        page.histogram("zevi_web_call_duration_seconds",
                       "kind=\"" + std::string(ServerMetrics::kWebKinds[k]) + "\"",
                       m.web(k).duration.snapshot());
    return page.take();
}

}  // namespace zeviserver
