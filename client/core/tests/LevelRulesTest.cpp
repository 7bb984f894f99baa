#include <clientcore/common/LevelRules.h>

#include <gtest/gtest.h>

using namespace clientcore;

// The level table the README gives, at its edges: below and at each threshold,
// the top level and a level beyond it.
TEST(LevelRules, EachRuleChangesAtItsLevel) {
    const struct {
        int level;
        bool reconnects, emoticons;
        int filePauseMs;
        long long pictureIntervalMs;
        int buttons;
    } cases[] = {
        {0, false, false, 350, 30000, 0}, {1, true, false, 300, 25000, 1},
        {2, true, false, 250, 20000, 2},  {3, true, true, 200, 15000, 3},
        {6, true, true, 50, 1, 6},        {7, true, true, 0, 1, 7},
        {12, true, true, 0, 1, 7},        {-1, false, false, 400, 35000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(levels::reconnects(c.level), c.reconnects) << c.level;
        EXPECT_EQ(levels::sendsEmoticons(c.level), c.emoticons) << c.level;
        EXPECT_EQ(levels::filePauseMs(c.level), c.filePauseMs) << c.level;
        EXPECT_EQ(levels::pictureIntervalMs(c.level), c.pictureIntervalMs) << c.level;
        EXPECT_EQ(levels::levelButtons(c.level), c.buttons) << c.level;
    }
    EXPECT_EQ(levels::filePauseMs(4, 2), 6) << "the unit is the caller's";
}
