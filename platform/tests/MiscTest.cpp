/*
 * Checks that newUuidHex gives 32 hex digits that differ between calls, and that waitFor keeps
 * calling the installed pump until its time has passed.
 */
#include <gtest/gtest.h>
#include <platform/MessagePump.h>
#include <platform/Tick.h>
#include <platform/Uuid.h>

#include <cctype>

TEST(Uuid, ThirtyTwoHexDigitsAndFresh) {
    const std::string a = platform::newUuidHex(), b = platform::newUuidHex();
    ASSERT_EQ(a.size(), 32u);
    for (char c : a) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << a;
    EXPECT_NE(a, b);
}

TEST(MessagePump, WaitForServesThePumpUntilTheTimeHasPassed) {
    int calls = 0;
    platform::setMessagePump([&] {
        ++calls;
        return true;
    });
    const uint32_t start = platform::tickCount();
    platform::waitFor(20);
    EXPECT_GE(platform::ticksSince(start), 20u);
    EXPECT_GT(calls, 1);
    // With an empty pump installed, pumpMessages returns false.
    platform::setMessagePump({});
    EXPECT_FALSE(platform::pumpMessages());
}
