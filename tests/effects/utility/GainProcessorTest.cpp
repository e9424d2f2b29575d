#include "effects/utility/GainProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::AudioBuffer<float> ones(int channels, int n)
{
    juce::AudioBuffer<float> b(channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), 1.0f, n);
    return b;
}

void run(GainProcessor& gain, juce::AudioBuffer<float>& b)
{
    juce::MidiBuffer midi;
    gain.processBlock_internal(b, midi);
}
} // namespace

TEST(GainProcessor, EachBlockRampsLinearlyFromTheGainBeforeIt)
{
    GainProcessor gain;
    auto& db = *gain.getMidiParam(0);
    db.setParamValue(-6.0f);
    const double t = std::pow(10.0, -0.3);

    auto first = ones(2, 64);
    run(gain, first);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_FLOAT_EQ(first.getSample(c, i), (float) i * (float) (t / 64.0)) << i;

    auto steady = ones(2, 64);
    run(gain, steady);
    EXPECT_FLOAT_EQ(steady.getSample(0, 0), (float) t);
    EXPECT_FLOAT_EQ(steady.getSample(1, 63), (float) t);

    // One sample hears the previous gain only.
    db.setParamValue(0.0f);
    auto single = ones(2, 1);
    run(gain, single);
    EXPECT_FLOAT_EQ(single.getSample(0, 0), (float) t);
    EXPECT_DOUBLE_EQ(gain.getPreviousGain(), 1.0);
}

TEST(GainProcessor, SilenceTargetsAndClearedBlocks)
{
    GainProcessor gain;
    auto& db = *gain.getMidiParam(0);
    db.setParamValue(0.0f);
    auto warmUp = ones(2, 32);
    run(gain, warmUp);

    // -100 dB is an exact 0: the block fades to silence and the next ones are silent.
    db.setParamValue(-100.0f);
    auto fade = ones(2, 32);
    run(gain, fade);
    EXPECT_EQ(gain.getPreviousGain(), 0.0);
    EXPECT_FLOAT_EQ(fade.getSample(0, 16), 0.5f);
    auto after = ones(2, 32);
    run(gain, after);
    EXPECT_EQ(after.getMagnitude(0, 32), 0.0f);

    // A block flagged clear stays silent, and the next one ramps from the new target.
    db.setParamValue(6.0f);
    juce::AudioBuffer<float> cleared(2, 32);
    cleared.clear();
    run(gain, cleared);
    EXPECT_TRUE(cleared.hasBeenCleared());
    auto next = ones(2, 32);
    run(gain, next);
    EXPECT_FLOAT_EQ(next.getSample(0, 0), (float) std::pow(10.0, 0.3));

    // Empty buffers are left alone but still move the gain.
    db.setParamValue(-12.0f);
    juce::AudioBuffer<float> empty(2, 0);
    run(gain, empty);
    EXPECT_NEAR(gain.getPreviousGain(), std::pow(10.0, -0.6), 1.0e-6);
}

TEST(GainProcessor, ANewGainAndAResetGiveZeroDecibels)
{
    GainProcessor gain;
    auto& db = *gain.getMidiParam(0);
    EXPECT_NEAR(db.getParamValue(), 0.0f, 0.01f);
    EXPECT_NEAR(db.getValue(), db.getDefaultValue(), 1.0e-4f);
    EXPECT_EQ(db.getName(), "Gain");
    EXPECT_EQ(db.getUnits(), "dB");
    EXPECT_NEAR(db.getMaxRange().skew, std::log(0.5) / std::log(100.0 / 124.0), 1.0e-4);

    // Through the host: its reset sets the reported default.
    db.setParamValue(-30.0f);
    db.setValue(db.getDefaultValue());
    EXPECT_NEAR(db.getParamValue(), 0.0f, 0.01f);

    // Through a scene that has no value for it.
    db.setParamValue(12.0f);
    juce::ValueTree scene("scene");
    scene.getOrCreateChildWithName(db.getNodeId(), nullptr);
    db.loadScene(scene);
    EXPECT_NEAR(db.getParamValue(), 0.0f, 0.01f);
}
