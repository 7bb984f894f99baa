/*
 * Records durations into fixed-bound histogram buckets, reads them back as cumulative counts, and
 * files each web call under its kind. All updates are relaxed atomic adds, so observers never
 * lock, and a snapshot may mix values from concurrent observations.
 */
#include "ServerMetrics.h"

namespace zeviserver {

void LatencyHistogram::observe(std::chrono::steady_clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    const double seconds = static_cast<double>(ns) / 1e9;
    // Only the first bound at or above the duration is incremented; for example, 3 ms lands in the
    // 0.005 bucket. Durations above 2.5 s hit no bucket but still raise the count, which stands
    // for the open-ended bucket.
    for (size_t k = 0; k < kBounds.size(); ++k)
        if (seconds <= kBounds[k]) {
            buckets_[k].fetch_add(1, std::memory_order_relaxed);
            break;
        }
    sumNanoseconds_.fetch_add(static_cast<uint64_t>(ns > 0 ? ns : 0), std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
}

LatencyHistogram::Snapshot LatencyHistogram::snapshot() const {
    Snapshot out;
    // The count is read first, so no bucket holds more than it (a scrape
    // racing with observations sees at most the newer buckets too).
    out.count = count_.load(std::memory_order_relaxed);
    uint64_t running = 0;
    for (size_t k = 0; k < kBounds.size(); ++k) {
        running += buckets_[k].load(std::memory_order_relaxed);
        out.cumulative[k] = running < out.count ? running : out.count;
    }
    out.sumSeconds = static_cast<double>(sumNanoseconds_.load(std::memory_order_relaxed)) / 1e9;
    return out;
}

void ServerMetrics::webCall(std::string_view kind, std::chrono::steady_clock::duration took) {
    size_t index = kWebKinds.size() - 1;
    // The loop stops short of the last entry, so any kind not found, including "" when no method
    // was read, lands on the final "other" slot.
    for (size_t k = 0; k + 1 < kWebKinds.size(); ++k)
        if (kWebKinds[k] == kind) index = k;
    web_[index].calls.fetch_add(1, std::memory_order_relaxed);
    web_[index].duration.observe(took);
}

}  // namespace zeviserver
