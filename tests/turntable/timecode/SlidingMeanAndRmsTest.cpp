#include "framework/nodes/RunningRMS.h"
#include "turntable/timecode/SlidingMeanAndRms.h"

#include <gtest/gtest.h>

TEST(SlidingMeanAndRms, GivesTheMetersMeanAndRmsBitForBitAcrossWindowChanges)
{
    // The decoder's statistics without the meter's peak: the figures it decodes from must stay the meter's,
    // through windows that shrink, grow past every earlier one and wrap their rings many times.
    juce::Random random(7);
    RunningRMS meter(1024);
    SlidingMeanAndRms sliding(1024);
    for (int window : { 1024, 149, 3, 2500, 149 })
    {
        meter.setWinSize(window);
        sliding.setWinSize(window);
        ASSERT_EQ(sliding.getWinSize(), window);
        for (int i = 0; i < 6000; ++i)
        {
            const float x = random.nextFloat() * 2.0f - 1.0f + (i % 11 == 0 ? 0.4f : 0.0f);
            meter.accumulate(x);
            sliding.accumulate(x);
            ASSERT_EQ(sliding.getMean(), meter.getMean()) << window << ":" << i;
            ASSERT_EQ(sliding.getRMS(), meter.getRMS()) << window << ":" << i;
        }
    }
    // A window below one sample is refused, and the statistics go on over the last one.
    sliding.setWinSize(0);
    EXPECT_EQ(sliding.getWinSize(), 149);
}
