// The login queue and its throttle: wrong passwords slow down their sender
// only, a full queue refuses at once, closed connections cost nothing, and
// an unknown account costs the same check as a known one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

#include "FakeLink.h"
#include "LoginQueue.h"
#include "LoginThrottle.h"
#include "Messenger.h"
#include "zeviserver/Store.h"

using namespace zeviserver;
using namespace std::chrono_literals;
using Clock = LoginThrottle::Clock;

namespace {

TEST(LoginThrottle, DelaysGrowPerAccountAndPerAddressAndFade) {
    const auto t0 = Clock::now();
    struct Case {
        int failures;  // wrong passwords of account "a" from address 1, at t0
        std::chrono::milliseconds delay;
    };
    for (const Case& c : {Case{0, 0ms}, Case{2, 0ms}, Case{3, 500ms}, Case{4, 1000ms},
                          Case{6, 4000ms}, Case{30, 30000ms}}) {
        LoginThrottle t;
        for (int k = 0; k < c.failures; ++k) t.failed("a", 1, t0);
        EXPECT_EQ(t.notBefore("a", 1, t0) - t0, c.delay) << c.failures;
        EXPECT_EQ(t.notBefore("a", 2, t0) - t0, c.delay) << "the account, from anywhere";
        EXPECT_EQ(t.notBefore("b", 1, t0) - t0, c.delay) << "the address, for any account";
        EXPECT_EQ(t.notBefore("b", 2, t0), t0) << "others are not held up";
        EXPECT_EQ(t.notBefore("a", 1, t0 + LoginThrottle::kForgetAfter),
                  t0 + LoginThrottle::kForgetAfter)
            << "forgotten after a quiet while";
    }
    LoginThrottle t;
    for (int k = 0; k < 5; ++k) t.failed("a", 1, t0);
    t.succeeded("a");  // the right password clears the account, not the address
    EXPECT_EQ(t.notBefore("a", 2, t0), t0);
    EXPECT_GT(t.notBefore("a", 1, t0), t0);
}

// Runs attempts that block until released, recording their order.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::vector<std::string> order;
    std::function<bool()> attempt(std::string name, bool right) {
        return [this, name, right] {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return open; });
            order.push_back(name);
            cv.notify_all();
            return right;
        };
    }
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
    // Declared after the queue: opens the gate before the queue joins its
    // threads, so a failed assertion ends the test instead of hanging it.
    struct OpenOnExit {
        Gate& gate;
        ~OpenOnExit() { gate.release(); }
    };
    bool waitFor(size_t n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 10s, [&] { return order.size() >= n; });
    }
};

TEST(LoginQueue, BoundedSkipsClosedConnectionsAndServesCleanSendersFirst) {
    Gate gate;
    LoginQueue queue(1, 4);
    Gate::OpenOnExit opener{gate};
    auto alive = std::make_shared<int>(0);
    // address 9 has a wrong password on record once "bad1" failed
    ASSERT_TRUE(queue.submit({"x", 9, alive, gate.attempt("bad1", false)}));
    for (int k = 0; k < 1000 && queue.waiting() > 0; ++k)  // taken by the thread
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(queue.waiting(), 0u);
    ASSERT_TRUE(queue.submit({"x", 9, alive, gate.attempt("bad2", false)}));
    ASSERT_TRUE(queue.submit({"x", 9, alive, gate.attempt("bad3", false)}));
    auto gone = std::make_shared<int>(0);
    ASSERT_TRUE(queue.submit({"y", 5, gone, gate.attempt("closed", true)}));
    ASSERT_TRUE(queue.submit({"z", 7, alive, gate.attempt("clean", true)}));
    // full: refused at once, unless a closed connection's attempt makes room
    EXPECT_FALSE(queue.submit({"z", 8, alive, gate.attempt("late", true)}));
    gone.reset();
    EXPECT_TRUE(queue.submit({"z", 8, alive, gate.attempt("late", true)}));
    gate.release();
    ASSERT_TRUE(gate.waitFor(5));
    // those without wrong passwords on record go before the others
    EXPECT_EQ(gate.order, (std::vector<std::string>{"bad1", "clean", "late", "bad2", "bad3"}));
}

TEST(LoginQueue, AQuietLaneServesARealUserWhileAFloodHoldsTheOtherThreads) {
    Gate gate;
    LoginQueue queue(2, 16, 1);
    Gate::OpenOnExit opener{gate};
    auto alive = std::make_shared<int>(0);
    // A flood on account "x" from several addresses: one check of "x" runs,
    // the others wait for it instead of taking the second general thread.
    for (int k = 1; k <= 4; ++k)
        ASSERT_TRUE(queue.submit(
            {"x", uint64_t(8 + k), alive, gate.attempt("flood" + std::to_string(k), false)}));
    // Once settled, no thread will take anything more until something changes.
    auto settlesAt = [&](size_t n) {
        for (int k = 0; k < 1000 && !queue.settled(); ++k) std::this_thread::sleep_for(5ms);
        return queue.settled() && queue.waiting() == n;
    };
    ASSERT_TRUE(settlesAt(3)) << "a second check of x started";
    // A flood on "w" holds the second general thread.
    ASSERT_TRUE(queue.submit({"w", 20, alive, gate.attempt("other", false)}));
    ASSERT_TRUE(settlesAt(3));
    // A real user from address 2 is checked at once, while the gate still holds.
    std::atomic<bool> checked{false};
    ASSERT_TRUE(queue.submit({"y", 2, alive, [&] {
                                  checked = true;
                                  return true;
                              }}));
    for (int k = 0; k < 1000 && !checked; ++k) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(checked);
    EXPECT_EQ(queue.waiting(), 3u) << "the quiet lane took part of the flood";
    gate.release();
    ASSERT_TRUE(gate.waitFor(5));
}

TEST(LoginQueue, UnknownAccountsAreRefusedAfterTheSameWork) {
    Store store("", true);
    ASSERT_TRUE(store.createAccount("10001", "right", "a"));
    Messenger messenger(store, 10);
    auto timeLogin = [&](const std::string& number) {
        auto link = std::make_shared<test::FakeLink>();
        messenger.connected(link);
        auto start = Clock::now();
        messenger.call(link.get(), "LoginKU", {Value::s(number), Value::s("wrong")}, {});
        auto took = Clock::now() - start;
        EXPECT_EQ(link->take().at(0).name, "OnLoginFalse");
        messenger.disconnected(link.get());
        return took;
    };
    timeLogin("55555");  // makes the decoy once
    std::vector<Clock::duration> known, unknown;
    for (int k = 0; k < 21; ++k) {
        known.push_back(timeLogin("10001"));
        unknown.push_back(timeLogin("55555"));
    }
    std::sort(known.begin(), known.end());
    std::sort(unknown.begin(), unknown.end());
    // Even with the cheapest hash limits a check costs several times a lookup.
    EXPECT_GT(unknown[10] * 3, known[10])
        << "known " << known[10].count() << ", unknown " << unknown[10].count();
}

}  // namespace
