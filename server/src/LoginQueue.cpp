#include "LoginQueue.h"

namespace zeviserver {

using Clock = LoginThrottle::Clock;

LoginQueue::LoginQueue(int threads, size_t capacity, int quietLanes)
    : capacity_(capacity), generalThreads_(std::max(1, threads)) {
    for (int k = 0; k < generalThreads_; ++k) threads_.emplace_back([this] { serve(false); });
    for (int k = 0; k < quietLanes; ++k) threads_.emplace_back([this] { serve(true); });
}

LoginQueue::~LoginQueue() {
    stop();
}

void LoginQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
        changedLocked();
    }
    changed_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

bool LoginQueue::submit(Attempt attempt) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        if (waiting_.size() >= capacity_) {
            // Make room from attempts whose clients have gone before refusing.
            std::erase_if(waiting_, [](const Attempt& a) { return a.connection.expired(); });
            if (waiting_.size() >= capacity_) return false;
        }
        waiting_.push_back(std::move(attempt));
        changedLocked();
    }
    // Every thread looks: a quiet lane may not take what a general thread would.
    changed_.notify_all();
    return true;
}

size_t LoginQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

bool LoginQueue::settled() const {
    std::lock_guard lock(mutex_);
    return busy_ + settledThreads_ == static_cast<int>(threads_.size());
}

void LoginQueue::changedLocked() {
    ++generation_;
    settledThreads_ = 0;
}

bool LoginQueue::takeNext(Attempt& out, Clock::time_point& wake, bool quietOnly) {
    std::erase_if(waiting_, [](const Attempt& a) { return a.connection.expired(); });
    // A quiet lane leaves everything to a general thread that is free, and
    // takes only an attempt whose account and address have nothing else
    // waiting or being checked.
    wake = Clock::time_point::max();
    if (quietOnly && generalBusy_ < generalThreads_) return false;
    std::unordered_map<uint64_t, int> perAddress;
    std::unordered_map<std::string, int> perAccount;
    if (quietOnly) {
        perAddress = checking_;
        perAccount = checkingAccounts_;
        for (const Attempt& a : waiting_) {
            ++perAddress[a.address];
            ++perAccount[a.account];
        }
    }
    const auto now = Clock::now();
    auto best = waiting_.end();
    int bestFailures = 0;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        auto due = throttle_.notBefore(it->account, it->address, now);
        if (due > now) {
            wake = std::min(wake, due);
            continue;
        }
        // One check of an account at a time: a flood on one account holds
        // one thread, not all of them.
        if (checkingAccounts_.count(it->account)) continue;
        int failures = throttle_.failures(it->account, it->address, now);
        if (quietOnly &&
            (failures != 0 || perAddress[it->address] > 1 || perAccount[it->account] > 1))
            continue;
        if (best == waiting_.end() || failures < bestFailures) {
            best = it;
            bestFailures = failures;
        }
    }
    if (best == waiting_.end()) return false;
    out = std::move(*best);
    waiting_.erase(best);
    return true;
}

void LoginQueue::serve(bool quietOnly) {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        Attempt attempt;
        Clock::time_point wake;
        if (!takeNext(attempt, wake, quietOnly)) {
            if (wake == Clock::time_point::max()) {
                const uint64_t seen = generation_;
                ++settledThreads_;
                changed_.wait(lock);
                if (generation_ == seen) --settledThreads_;  // woken without a change
            } else {
                changed_.wait_until(lock, wake);
            }
            continue;
        }
        ++checking_[attempt.address];
        ++checkingAccounts_[attempt.account];
        ++busy_;
        if (!quietOnly) {
            ++generalBusy_;
            // A quiet lane may take what waits once every general thread is busy.
            changedLocked();
            changed_.notify_all();
        }
        lock.unlock();
        const bool ok = attempt.check();
        lock.lock();
        --busy_;
        if (!quietOnly) --generalBusy_;
        if (--checking_[attempt.address] == 0) checking_.erase(attempt.address);
        if (--checkingAccounts_[attempt.account] == 0) checkingAccounts_.erase(attempt.account);
        if (ok)
            throttle_.succeeded(attempt.account);
        else
            throttle_.failed(attempt.account, attempt.address, Clock::now());
        // What counts as quiet has changed.
        changedLocked();
        changed_.notify_all();
    }
}

}  // namespace zeviserver
