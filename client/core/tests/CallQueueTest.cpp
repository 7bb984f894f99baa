/*
 * Tests for a call queue that is gated by a shared logged-in flag and passes each accepted call to
 * a send callback. The callback runs off the test thread, together with a flag telling whether the
 * caller waits for a result. Before login only LoginKU is accepted, and an over-long name is
 * refused even after login. Calls arrive in the order they were queued, even from several threads.
 * After a KUMsgEx call, the next call starts only once that callback has returned.
 */
#include <clientcore/link/CallQueue.h>

#include <platform/Event.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace clientcore;

namespace {

XVarArray intArg(int v) {
    XVarArray a;
    a.WriteInt(v);
    return a;
}

// Stores each delivered call's name and its first integer, or -1 when it has none, and sets gotAll
// once the count reaches expected. The mutex guards calls, because add runs off the test thread.
// Reading happens on a copy, so the item itself is not changed.
struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> calls;
    platform::Event gotAll{true};
    std::size_t expected = 0;
    void add(const CallItem& item) {
        XVarArray a = item.args;
        int32_t v = -1;
        a.ReadInt(v);
        std::lock_guard lock(mutex);
        calls.emplace_back(item.name, v);
        if (calls.size() == expected) gotAll.set();
    }
};

}  // namespace

TEST(CallQueue, OnlyLoginPassesBeforeLogin) {
    std::atomic<bool> loggedIn{false};
    Recorder rec;
    rec.expected = 2;
    CallQueue queue(loggedIn, [&](const CallItem& i, bool) { rec.add(i); });
    queue.start();
    // Before login the queue refuses and returns false for every name except LoginKU; the refused
    // calls are never delivered.
    EXPECT_FALSE(queue.queueServerCall("H", intArg(0)));
    EXPECT_FALSE(queue.queueServerCall("KUMsg", intArg(1)));
    EXPECT_TRUE(queue.queueServerCall("LoginKU", intArg(2)));
    loggedIn = true;
    EXPECT_TRUE(queue.queueServerCall("H", intArg(3)));
    // Even logged in, a 32-character name is refused.
    EXPECT_FALSE(queue.queueServerCall(std::string(32, 'x'), intArg(4)));
    ASSERT_TRUE(rec.gotAll.wait(5000));
    EXPECT_EQ(rec.calls, (std::vector<std::pair<std::string, int>>{{"LoginKU", 2}, {"H", 3}}));
}

TEST(CallQueue, CallsKeepQueueOrderAcrossThreads) {
    std::atomic<bool> loggedIn{true};
    Recorder rec;
    rec.expected = 400;
    CallQueue queue(loggedIn, [&](const CallItem& i, bool) { rec.add(i); });
    queue.start();
    // Each thread queues under a shared lock and notes the order it got, so
    // the order the queue saw is known exactly.
    std::mutex orderMutex;
    std::vector<int> queuedOrder;
    auto producer = [&](int base) {
        for (int i = 0; i < 200; ++i) {
            std::lock_guard lock(orderMutex);
            queue.queueServerCall("KUMsg", intArg(base + i));
            queuedOrder.push_back(base + i);
        }
    };
    // Two producers queue 0..199 and 1000..1199, which makes 400 calls, the number the recorder
    // waits for.
    std::thread a(producer, 0), b(producer, 1000);
    a.join();
    b.join();
    ASSERT_TRUE(rec.gotAll.wait(10000));
    std::vector<int> got;
    for (auto& c : rec.calls) got.push_back(c.second);
    EXPECT_EQ(got, queuedOrder);
}

TEST(CallQueue, RichMessageCallHoldsBackTheNextCall) {
    std::atomic<bool> loggedIn{true};
    platform::Event acknowledged{true};
    platform::Event nextStarted{true};
    std::vector<bool> waits;
    std::mutex m;
    CallQueue queue(loggedIn, [&](const CallItem& item, bool waitResult) {
        {
            std::lock_guard lock(m);
            waits.push_back(waitResult);
        }
        if (item.name == "KUMsgEx")
            acknowledged.wait(5000);  // the proxy waits for the result
        else
            nextStarted.set();
    });
    queue.start();
    queue.queueServerCall("KUMsgEx", intArg(1));
    queue.queueServerCall("KUMsg", intArg(2));
    // No KUMsg starts within 200 ms while the KUMsgEx callback is still blocked, so the queue
    // waits for that callback to return.
    EXPECT_FALSE(nextStarted.wait(200));  // still held behind the acknowledgement
    acknowledged.set();
    ASSERT_TRUE(nextStarted.wait(5000));
    std::lock_guard lock(m);
    // KUMsgEx is delivered with waitResult true and KUMsg with false.
    EXPECT_EQ(waits, (std::vector<bool>{true, false}));
}
