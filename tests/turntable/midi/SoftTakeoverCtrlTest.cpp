/*
 * Feeds values with explicit times to the soft-takeover filter, so pauses need no waiting. A value
 * is held back when it is both far from the last accepted one and late after it.
 */
#include "turntable/midi/SoftTakeoverCtrl.h"

#include <gtest/gtest.h>

TEST(SoftTakeoverCtrl, HoldsBackOnlyFarValuesArrivingAfterAPause)
{
    struct Case
    {
        double value;
        double secondsAfterLast;
        bool heldBack;
    };
    // The first value is 0, so 10/127 is about 0.079 away, beyond the limit of 3/128, about 0.023.
    const Case cases[] = {
        { 10.0 / 127.0, 0.060, true },  // a jump after a pause
        { 10.0 / 127.0, 0.020, false }, // the same jump while the control is moving
        { 0.02, 0.060, false },         // within 3/128 after a pause
        { 3.0 / 128.0, 0.500, false },  // exactly 3/128 away
    };

    for (const auto& c : cases)
    {
        SoftTakeoverCtrl s;
        s.enable("Speed");
        ASSERT_FALSE(s.ignore("Speed", 0.0, 1.0)) << "the first value is always taken";
        EXPECT_EQ(s.ignore("Speed", c.value, 1.0 + c.secondsAfterLast), c.heldBack)
            << c.value << " after " << c.secondsAfterLast << " s";
    }
}

TEST(SoftTakeoverCtrl, AHeldBackValueLeavesTheLastAcceptedOneInPlace)
{
    SoftTakeoverCtrl s;
    s.enable("Speed");
    s.enable("Speed");
    ASSERT_EQ(s.getEntries().size(), 1);

    EXPECT_FALSE(s.ignore("Speed", 0.5, 1.0));
    EXPECT_TRUE(s.ignore("Speed", 0.9, 2.0));
    EXPECT_TRUE(s.ignore("Speed", 0.8, 3.0)) << "still compared with 0.5, from its time";
    // 0.51 is 0.01 from the accepted 0.5, so it passes despite the three seconds gone by.
    EXPECT_FALSE(s.ignore("Speed", 0.51, 4.0));
    EXPECT_FALSE(s.ignore("Gain", 0.9, 5.0)) << "targets without an entry pass";
}
