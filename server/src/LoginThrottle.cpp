/*
 * Keeps recent wrong-password counts per account and per address, and turns them into the earliest
 * time the next check may run and into a priority. failed raises both counts, succeeded clears
 * only the account's count, and old entries fade with time and are pruned.
 */
#include "LoginThrottle.h"

#include <algorithm>

namespace zeviserver {

namespace {
constexpr size_t kPruneAbove = 4096;  // entries of either table

template <typename Map>
const auto* find(const Map& map, const typename Map::key_type& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}
}  // namespace

int LoginThrottle::recent(const Record* r, Clock::time_point now) {
    // A count older than kForgetAfter reads as 0, and a missing record also reads as 0.
    return r && now - r->last < kForgetAfter ? r->failures : 0;
}

LoginThrottle::Clock::time_point LoginThrottle::next(const Record* r, Clock::time_point now) {
    const int n = recent(r, now);
    // With the defaults, 3 failures wait 500 ms after the last one, 4 wait 1000 ms, and 9 would
    // give 32000 ms but are capped at 30000 ms. Capping the doublings at 16 keeps the shift small.
    if (n <= kFreeFailures) return now;
    const int doublings = std::min(n - kFreeFailures - 1, 16);
    auto delay = std::min<std::chrono::milliseconds>(kFirstDelay * (1 << doublings), kLongestDelay);
    return std::max(now, r->last + delay);
}

LoginThrottle::Clock::time_point LoginThrottle::notBefore(const std::string& account,
                                                          uint64_t address,
                                                          Clock::time_point now) const {
    return std::max(next(find(accounts_, account), now), next(find(addresses_, address), now));
}

int LoginThrottle::failures(const std::string& account, uint64_t address,
                            Clock::time_point now) const {
    return recent(find(accounts_, account), now) + recent(find(addresses_, address), now);
}

template <typename Map>
void LoginThrottle::count(Map& map, const typename Map::key_type& key, Clock::time_point now) {
    Record& r = map[key];
    // Once a count has faded, a new failure starts again at 1 instead of adding to the old count.
    r.failures = recent(&r, now) + 1;
    r.last = now;
}

void LoginThrottle::failed(const std::string& account, uint64_t address, Clock::time_point now) {
    count(accounts_, account, now);
    count(addresses_, address, now);
    prune(now);
}

void LoginThrottle::succeeded(const std::string& account) {
    accounts_.erase(account);
}

// Runs only when a table holds more than 4096 entries, and then drops entries idle for at least
// kForgetAfter.
void LoginThrottle::prune(Clock::time_point now) {
    auto stale = [&](const auto& entry) { return now - entry.second.last >= kForgetAfter; };
    if (accounts_.size() > kPruneAbove) std::erase_if(accounts_, stale);
    if (addresses_.size() > kPruneAbove) std::erase_if(addresses_, stale);
}

}  // namespace zeviserver
