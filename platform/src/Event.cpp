/*
 * Implements events with one Waiter per waitAny call: the waiter is attached to every event waited
 * on, set() marks its event and fires each attached waiter, and the waiting thread re-checks all
 * events in index order, consuming the first signalled one. wait() is waitAny on a single event.
 */
#include <platform/Event.h>

#include <algorithm>
#include <chrono>

namespace platform {

// A waiter registered with every event it waits for; set() wakes it.
struct Event::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool fired = false;

    void fire() {
        std::lock_guard lock(mutex);
        fired = true;
        cv.notify_one();
    }
};

Event::Event(bool manualReset, bool initiallySet)
    : manualReset_(manualReset), signalled_(initiallySet) {}

Event::~Event() = default;

void Event::set() {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    // Every waiter is fired even for an auto-reset event; they race in tryConsume and only one of
    // them clears the flag.
    for (Waiter* w : waiters_) w->fire();
}

void Event::reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

bool Event::isSet() const {
    std::lock_guard lock(mutex_);
    return signalled_;
}

bool Event::tryConsume() {
    std::lock_guard lock(mutex_);
    if (!signalled_) return false;
    if (!manualReset_) signalled_ = false;
    return true;
}

void Event::attach(Waiter* w) {
    std::lock_guard lock(mutex_);
    waiters_.push_back(w);
}

void Event::detach(Waiter* w) {
    std::lock_guard lock(mutex_);
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), w), waiters_.end());
}

bool Event::wait(int timeoutMs) {
    return waitAny({this}, timeoutMs) == 0;
}

int waitAny(const std::vector<Event*>& events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // A negative time-out is clamped here only to build a deadline, which only finite waits use.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    Event::Waiter waiter;
    // Registered before the first check, so a set() between the check and the
    // sleep still wakes us.
    for (Event* e : events) e->attach(&waiter);
    int result = kWaitTimeout;
    for (;;) {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i]->tryConsume()) {
                result = static_cast<int>(i);
                break;
            }
        }
        if (result != kWaitTimeout) break;
        std::unique_lock lock(waiter.mutex);
        if (timeoutMs < 0) {
            waiter.cv.wait(lock, [&] { return waiter.fired; });
        } else if (!waiter.cv.wait_until(lock, deadline, [&] { return waiter.fired; })) {
            break;
        }
        // Cleared before re-checking, since a fire does not mean the event is still signalled:
        // another waiter may have consumed it.
        waiter.fired = false;
    }
    // Detached before the Waiter on this stack goes away, so set() never fires a waiter that no
    // longer exists.
    for (Event* e : events) e->detach(&waiter);
    return result;
}

}  // namespace platform
