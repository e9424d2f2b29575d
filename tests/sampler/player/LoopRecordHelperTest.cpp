/*
 * Checks how foldLoop cuts a recording to its loop length, adds what was recorded past the loop's
 * end onto its start, and fades where the recording begins and ends. The input is a ramp, so each
 * expected value shows which samples were summed and with what gain.
 */
#include "sampler/player/LoopRecordHelper.h"

#include <gtest/gtest.h>

namespace
{
// Values start at 1, so a zero in the result can only come from a fade. The right channel is the
// negative, which shows both channels are treated alike.
juce::AudioBuffer<float> ramp(int length)
{
    juce::AudioBuffer<float> b(2, length);
    for (int i = 0; i < length; ++i)
    {
        b.setSample(0, i, (float) (i + 1));
        b.setSample(1, i, -(float) (i + 1));
    }
    return b;
}
} // namespace

TEST(LoopRecordHelper, BelowThirtyTwoSamplesAMeasureOnlyFoldsTheOverhang)
{
    auto audio = ramp(40);
    LoopRecordHelper::foldLoop(audio, 16, 3, 37, 32);
    ASSERT_EQ(audio.getNumSamples(), 32);
    for (int i = 0; i < 32; ++i)
    {
        // Samples 32 to 36 land on 0 to 4, so index 0 becomes 1 + 33 = 34. Samples 37 to 39 lie
        // past the recorded end and are dropped.
        const float expected = (float) (i + 1) + (i < 5 ? (float) (i + 33) : 0.0f);
        EXPECT_EQ(audio.getSample(0, i), expected) << i;
        EXPECT_EQ(audio.getSample(1, i), -expected) << i;
    }
}

TEST(LoopRecordHelper, FadesAtTheStartOffsetAndBeforeTheEnd)
{
    // M = 64: fades of 2 samples, the first from offset 10, the second over the last two recorded.
    auto audio = ramp(80);
    LoopRecordHelper::foldLoop(audio, 64, 10, 70, 64);
    ASSERT_EQ(audio.getNumSamples(), 64);
    EXPECT_EQ(audio.getSample(0, 9), 10.0f);
    EXPECT_EQ(audio.getSample(0, 10), 0.0f);
    // The gain climbs 0, 0.5 over the two samples, so this one gives 6.
    EXPECT_EQ(audio.getSample(0, 11), 0.5f * 12.0f);
    EXPECT_EQ(audio.getSample(0, 12), 13.0f);
    // Samples 64 to 69 fold onto 0 to 5; 68 and 69 were faded by 1 and 0.5.
    EXPECT_EQ(audio.getSample(0, 3), 4.0f + 68.0f);
    EXPECT_EQ(audio.getSample(0, 4), 5.0f + 69.0f);
    EXPECT_EQ(audio.getSample(0, 5), 6.0f + 0.5f * 70.0f);
    EXPECT_EQ(audio.getSample(0, 6), 7.0f);
}

TEST(LoopRecordHelper, AnEndOrLoopPastTheBufferStaysInsideIt)
{
    struct Case
    {
        int start, end, loop;
    };
    for (const auto& c : { Case { -5, 500, 64 }, Case { 60, 100, 200 }, Case { 0, -3, 0 } })
    {
        auto audio = ramp(80);
        LoopRecordHelper::foldLoop(audio, 64, c.start, c.end, c.loop);
        EXPECT_LE(audio.getNumSamples(), 80);
        EXPECT_GE(audio.getNumSamples(), 1);
    }
}
