#pragma once
// Manual- and auto-reset events and waiting on several at once.

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace platform {

class Event;

// Sentinel for waiting without a time limit.
inline constexpr int kInfinite = -1;
// waitAny's result when the time limit passed.
inline constexpr int kWaitTimeout = -1;

// One signalled state with waiters. A manual-reset event stays signalled until
// reset(); an auto-reset event lets exactly one waiter through per set().
class Event {
public:
    explicit Event(bool manualReset, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;
    // Waits until signalled or timeoutMs passed (kInfinite: no limit). True when signalled.
    bool wait(int timeoutMs = kInfinite);

private:
    friend int waitAny(const std::vector<Event*>& events, int timeoutMs);
    struct Waiter;
    bool tryConsume();
    void attach(Waiter* w);
    void detach(Waiter* w);

    mutable std::mutex mutex_;
    std::vector<Waiter*> waiters_;
    bool manualReset_;
    bool signalled_;
};

// Waits until one of the events is signalled; returns its index (the lowest
// signalled one), or kWaitTimeout after timeoutMs (kInfinite: no limit).
// An auto-reset event that is reported is consumed.
int waitAny(const std::vector<Event*>& events, int timeoutMs);
inline int waitAny(std::initializer_list<Event*> events, int timeoutMs) {
    return waitAny(std::vector<Event*>(events), timeoutMs);
}

}  // namespace platform
