#pragma once
// Password checks of logins, away from the connection threads: a bounded
// queue served by a few threads of its own.
//
// - A full queue takes no more: the caller refuses that login at once.
// - An attempt whose connection has closed is dropped without its check.
// - Of the attempts waiting, the one whose account and address gave the
//   fewest recent wrong passwords goes first (arrival order otherwise), and an
//   account or address with several wrong passwords waits its growing delay
//   (LoginThrottle) without holding a thread, so a flood of wrong passwords
//   slows down its sender and not everybody else.
// - One check of an account runs at a time, so a flood of wrong passwords
//   for one account holds one thread and leaves the others to everybody else.
// - Quiet lanes: threads that take only attempts from quiet senders (no wrong
//   password on record for the account or the address, and nothing else for
//   that account or from that address waiting or being checked), and only
//   while every other thread is busy. A flood keeps the other threads busy
//   with checks that cannot be interrupted; a real user who arrives then
//   still has a thread at once instead of waiting for one to finish.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "LoginThrottle.h"

namespace zeviserver {

class LoginQueue {
public:
    struct Attempt {
        std::string account;
        uint64_t address = 0;            // ClientLink::peerKey
        std::weak_ptr<void> connection;  // expired: the client is gone, skip the check
        // Checks the password and answers the client; true when it was right.
        std::function<bool()> check;
    };

    LoginQueue(int threads, size_t capacity, int quietLanes = 0);
    ~LoginQueue();  // stops; attempts still waiting are dropped
    LoginQueue(const LoginQueue&) = delete;
    LoginQueue& operator=(const LoginQueue&) = delete;

    // False when the queue is full (or stopped): the attempt was not taken.
    bool submit(Attempt attempt);
    void stop();
    size_t waiting() const;
    // True when nothing will start by itself: every thread is either checking
    // or has looked at the attempts as they are now, found none it may take,
    // and waits for a change (none of the waiting attempts is merely delayed).
    bool settled() const;

private:
    void serve(bool quietOnly);
    void changedLocked();  // a change every thread must look at (notify after the lock)
    // The next attempt to check, or nothing with `wake` set to when one
    // becomes due. Drops attempts of closed connections.
    bool takeNext(Attempt& out, LoginThrottle::Clock::time_point& wake, bool quietOnly);

    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Attempt> waiting_;
    std::unordered_map<uint64_t, int> checking_;             // address -> checks running
    std::unordered_map<std::string, int> checkingAccounts_;  // account -> checks running
    int generalThreads_ = 0;
    int generalBusy_ = 0;  // general threads checking now
    int busy_ = 0;         // threads checking now
    // Bumped (under the lock) with every change the threads must look at;
    // settledThreads_ counts those that looked at the current one and wait.
    uint64_t generation_ = 0;
    int settledThreads_ = 0;
    LoginThrottle throttle_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace zeviserver
