// The level the measure views draw of a recording stretch.
#include "effects/stutter/GrainTiming.h"

#include <gtest/gtest.h>

TEST(GrainTimingRecordLevel, AveragesTheTwoChannelsOverTheClampedStretch)
{
    // Left holds 0.5 over its first half, right 1.0 over its second: each stretch shows its channels' mean.
    juce::AudioBuffer<float> record(2, 100);
    record.clear();
    for (int i = 0; i < 50; ++i)
    {
        record.setSample(0, i, 0.5f);
        record.setSample(1, 50 + i, 1.0f);
    }
    struct Case
    {
        int start, count;
        float level;
    };
    for (const auto& c : { Case { 0, 50, 0.25f }, Case { 50, 50, 0.5f }, Case { 90, 40, 0.5f }, Case { -20, 30, 0.25f },
                           Case { 100, 10, 0.0f }, Case { 10, 0, 0.0f } })
        EXPECT_NEAR(GrainTiming::recordLevel(record, c.start, c.count), c.level, 1e-6f) << c.start << " " << c.count;

    juce::AudioBuffer<float> mono(1, 100);
    mono.clear();
    mono.setSample(0, 0, 1.0f);
    EXPECT_EQ(GrainTiming::recordLevel(mono, 0, 100), 0.0f);
}
