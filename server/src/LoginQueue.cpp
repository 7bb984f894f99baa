#include "LoginQueue.h"

namespace zeviserver {

using Clock = LoginThrottle::Clock;

LoginQueue::LoginQueue(int threads, size_t capacity) : capacity_(capacity) {
    for (int k = 0; k < std::max(1, threads); ++k) threads_.emplace_back([this] { serve(); });
}

LoginQueue::~LoginQueue() {
    stop();
}

void LoginQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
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
    }
    changed_.notify_one();
    return true;
}

size_t LoginQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

bool LoginQueue::takeNext(Attempt& out, Clock::time_point& wake) {
    std::erase_if(waiting_, [](const Attempt& a) { return a.connection.expired(); });
    const auto now = Clock::now();
    wake = Clock::time_point::max();
    auto best = waiting_.end();
    int bestFailures = 0;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        auto due = throttle_.notBefore(it->account, it->address, now);
        if (due > now) {
            wake = std::min(wake, due);
            continue;
        }
        int failures = throttle_.failures(it->account, it->address, now);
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

void LoginQueue::serve() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        Attempt attempt;
        Clock::time_point wake;
        if (!takeNext(attempt, wake)) {
            if (wake == Clock::time_point::max())
                changed_.wait(lock);
            else
                changed_.wait_until(lock, wake);
            continue;
        }
        lock.unlock();
        const bool ok = attempt.check();
        lock.lock();
        if (ok)
            throttle_.succeeded(attempt.account);
        else
            throttle_.failed(attempt.account, attempt.address, Clock::now());
    }
}

}  // namespace zeviserver
