#pragma once
// Wrong passwords slow down only those who send them: every account and every
// peer address counts its recent wrong passwords, and after the first few
// each further check of that account, or from that address, waits a delay
// that doubles with every failure. The counts fade after a quiet while. Not
// thread-safe (the login queue guards it).

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace zeviserver {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 2;  // wrong passwords without delay
    static constexpr std::chrono::milliseconds kFirstDelay{500};
    static constexpr std::chrono::milliseconds kLongestDelay{30000};
    static constexpr std::chrono::minutes kForgetAfter{10};

    // Earliest time the next check for this account from this address runs.
    Clock::time_point notBefore(const std::string& account, uint64_t address,
                                Clock::time_point now) const;
    // Recent wrong passwords of the account plus those from the address: the
    // smaller, the sooner a waiting check is served.
    int failures(const std::string& account, uint64_t address, Clock::time_point now) const;
    void failed(const std::string& account, uint64_t address, Clock::time_point now);
    void succeeded(const std::string& account);

private:
    struct Record {
        int failures = 0;
        Clock::time_point last{};
    };
    static Clock::time_point next(const Record* r, Clock::time_point now);
    static int recent(const Record* r, Clock::time_point now);
    template <typename Map>
    static void count(Map& map, const typename Map::key_type& key, Clock::time_point now);
    void prune(Clock::time_point now);

    std::unordered_map<std::string, Record> accounts_;
    std::unordered_map<uint64_t, Record> addresses_;
};

}  // namespace zeviserver
