#pragma once
// Counters of what the server does, updated lock-free where it happens and
// read when /metrics is scraped.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace zeviserver {

// Durations in fixed buckets, as Prometheus histograms count them.
class LatencyHistogram {
public:
    static constexpr std::array<double, 12> kBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                       0.05,   0.1,   0.25,   0.5,   1,    2.5};
    void observe(std::chrono::steady_clock::duration d);
    struct Snapshot {
        std::array<uint64_t, kBounds.size()> cumulative{};  // observations <= each bound
        uint64_t count = 0;
        double sumSeconds = 0;
    };
    Snapshot snapshot() const;

private:
    std::array<std::atomic<uint64_t>, kBounds.size()> buckets_{};  // not cumulative
    std::atomic<uint64_t> count_{0};
    std::atomic<uint64_t> sumNanoseconds_{0};
};

struct ServerMetrics {
    std::atomic<uint64_t> logins{0};
    std::atomic<uint64_t> failedLogins{0};
    std::atomic<uint64_t> messagesDelivered{0};    // sent to a client online
    std::atomic<uint64_t> messagesKeptOffline{0};  // written to the offline store
    std::atomic<uint64_t> callsRelayed{0};         // calls the callee accepted
    LatencyHistogram loginDuration;                // from the request to the answer

    // Web-service calls, by the kinds the server serves; anything else is
    // counted as "other" so outside input cannot add series.
    static constexpr std::array<std::string_view, 10> kWebKinds = {"GetSQL",
                                                                   "PutSQL",
                                                                   "CreateBlankFile",
                                                                   "UploadFileBytes",
                                                                   "UploadFileChunkBytes",
                                                                   "DownloadFileBytes",
                                                                   "GetDownFileSize",
                                                                   "DownFileChunkBytes",
                                                                   "UpdateList",
                                                                   "other"};
    void webCall(std::string_view kind, std::chrono::steady_clock::duration took);
    struct WebKind {
        std::atomic<uint64_t> calls{0};
        LatencyHistogram duration;
    };
    const WebKind& web(size_t index) const { return web_[index]; }

private:
    std::array<WebKind, kWebKinds.size()> web_;
};

}  // namespace zeviserver
