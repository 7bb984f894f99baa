#include <gtest/gtest.h>
#include <platform/Event.h>
#include <platform/Tick.h>

#include <thread>

using platform::Event;
using platform::waitAny;

TEST(Event, ManualResetStaysSignalledAutoResetLetsOneThrough) {
    Event manual(true), autoEv(false);
    manual.set();
    autoEv.set();
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(autoEv.wait(0));
    EXPECT_FALSE(autoEv.wait(0));
    manual.reset();
    EXPECT_FALSE(manual.wait(0));
}

TEST(Event, WaitAnyReportsLowestSignalledIndexAndTimesOut) {
    Event a(true), b(true), c(false);
    EXPECT_EQ(waitAny({&a, &b, &c}, 20), platform::kWaitTimeout);
    c.set();
    b.set();
    EXPECT_EQ(waitAny({&a, &b, &c}, 0), 1);
    b.reset();
    EXPECT_EQ(waitAny({&a, &b, &c}, 0), 2);
    EXPECT_EQ(waitAny({&a, &b, &c}, 0), platform::kWaitTimeout);  // auto-reset consumed
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
    Event stop(true), work(false);
    // Taken before the thread starts: on a busy machine this thread may run
    // again only when most of the other's sleep is over.
    const uint32_t start = platform::tickCount();
    std::thread t([&] {
        platform::sleepMs(30);
        work.set();
    });
    EXPECT_EQ(waitAny({&stop, &work}, platform::kInfinite), 1);
    EXPECT_GE(platform::ticksSince(start), 20u);
    t.join();
}
