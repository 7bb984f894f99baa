#pragma once
// The bytes all connections hold queued for their clients, against one
// budget. Connections add what they queue and remove what the system took or
// what went with a closed connection; crossing the budget calls `overBudget`
// once until `handled` is called.

#include <atomic>
#include <cstdint>
#include <functional>

namespace zeviserver {

class SendBudget {
public:
    SendBudget(int64_t limit, std::function<void()> overBudget)
        : limit_(limit), overBudget_(std::move(overBudget)) {}

    void add(int64_t bytes) {
        if (total_.fetch_add(bytes) + bytes > limit_ && !flagged_.exchange(true)) overBudget_();
    }
    void remove(int64_t bytes) { total_.fetch_sub(bytes); }
    void handled() { flagged_ = false; }
    int64_t total() const { return total_.load(); }
    int64_t limit() const { return limit_; }

private:
    const int64_t limit_;
    std::function<void()> overBudget_;
    std::atomic<int64_t> total_{0};
    std::atomic<bool> flagged_{false};
};

}  // namespace zeviserver
