/*
 * Checks how a parameter value object fits a value to its ranges, tells its listeners, turns timed
 * points into an automation curve and scales audio-rate offsets. Each test builds its own object,
 * so no state passes between tests. The curve tests add points, build a block and read the
 * returned samples, building again where a ramp has to carry on into the next block.
 */
#include "framework/params/ParameterValueObject.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
struct CountingListener : ParameterValueObject::Listener
{
    explicit CountingListener(std::vector<int>& o, int i) : order(o), id(i) {}
    void PVO_Changed(ParameterValueObject&) override { order.push_back(id); }
    std::vector<int>& order;
    int id;
};

constexpr int block = 64;
constexpr int rate = 48000; // ramp of floor(48000 * 0.0005) = 24 samples
} // namespace

TEST(ParameterValueObject, SetValueStampsAndCallsListenersNewestFirst)
{
    ParameterValueObject pvo;
    std::vector<int> order;
    CountingListener first(order, 1), second(order, 2);
    pvo.add_PVO_Listener(&first);
    pvo.add_PVO_Listener(&second);
    // Adding a listener twice must neither call it twice nor move it to the front: the order stays
    // 2, 1, not 1, 2, 1 or 1, 2.
    pvo.add_PVO_Listener(&first);

    pvo.gestureStarted();
    pvo.setValue(0.5f, true);
    EXPECT_EQ(order, (std::vector<int> { 2, 1 }));
    EXPECT_EQ(pvo.getChangeStamp(), 1);

    order.clear();
    pvo.setValue(0.5f, true); // unchanged: nobody is told
    pvo.setValue(0.7f, false);
    pvo.setValue(std::numeric_limits<float>::quiet_NaN(), true);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(pvo.getValue(), 0.7f);
    // The listeners are destroyed before the object, which was declared first, so they are taken
    // off here while all of them are alive.
    pvo.remove_PVO_Listener(&first);
    pvo.remove_PVO_Listener(&second);
}

TEST(ParameterValueObject, RangesKeepTheValueInsideTheCurrentRange)
{
    ParameterValueObject pvo;
    pvo.setMaxRange(0.0f, 100.0f);
    pvo.setValue(80.0f, false);
    pvo.setRange(10.0f, 50.0f);
    EXPECT_EQ(pvo.getValue(), 50.0f);
    EXPECT_EQ(pvo.getMaxRange().end, 100.0f);
    // The proportion is taken over the current range: (50 - 10) / (50 - 10) = 1, where the maximum
    // range would give 0.5.
    EXPECT_FLOAT_EQ(pvo.getValueProp(), 1.0f);

    pvo.setMaxRange(-5.0f, 5.0f); // also resets the current range
    EXPECT_EQ(pvo.getCurrentRange().start, -5.0f);
    EXPECT_EQ(pvo.getValue(), 5.0f);

    // With false the argument is read as a plain value, while the getter answers with a
    // proportion: (0 + 5) / 10 = 0.5.
    pvo.setDefaultValue(0.0f, false);
    EXPECT_FLOAT_EQ(pvo.getDefaultValue(), 0.5f);

    pvo.resetRanges();
    EXPECT_EQ(pvo.getMaxRange().end, 1.0f);
    EXPECT_EQ(pvo.getValue(), 1.0f);
}

TEST(ParameterValueObject, DefaultFollowsTheBeatPropertiesWheneverABeatFamilyIsSet)
{
    ParameterValueObject pvo;
    pvo.setDefaultValue(0.2f, true);
    pvo.setBeatQuant(BeatQuantizations::straight);
    // This default goes to the beat properties and leaves the 0.2 stored without a family, which
    // returns once the family is cleared.
    pvo.setDefaultValue(0.9f, true);
    pvo.setPitchQuant(MusicalScales::none); // kind none, family still set
    EXPECT_FLOAT_EQ(pvo.getDefaultValue(), 0.9f);
    pvo.setBeatQuant(BeatQuantizations::none);
    EXPECT_FLOAT_EQ(pvo.getDefaultValue(), 0.2f);
}

TEST(ParameterValueObject, RealTimePointsKeepTheFirstOfEqualTimesAndTheLatestValue)
{
    ParameterValueObject pvo;
    pvo.addRealTimePoint(0.8f, 30.0f);
    pvo.addRealTimePoint(0.2f, 10.0f);
    // Time 30 is taken, so this point is dropped without touching the value. The 0.8 belongs to
    // the latest time, although 0.2 was added after it.
    pvo.addRealTimePoint(0.5f, 30.0f);
    EXPECT_EQ(pvo.getNumRealTimePoints(), 2);
    EXPECT_EQ(pvo.getValue(), 0.8f);
}

TEST(ParameterValueObject, AutomationCurveRampsToAPointWithinHalfAMillisecond)
{
    ParameterValueObject pvo;
    pvo.addRealTimePoint(0.25f, 0.0f);
    pvo.buildAutomationCurve(block, rate); // settles on 0.25

    pvo.addRealTimePoint(0.75f, 5.0f);
    const float* out = pvo.buildAutomationCurve(block, rate);

    // Samples 0 to 4 hold the old level. The ramp's 24 steps fill samples 5 to 28, so 27 is still
    // short of the target and 28 hits it exactly.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], 0.25f) << i;
    EXPECT_GT(out[5], 0.25f);
    EXPECT_LT(out[27], 0.75f);
    EXPECT_EQ(out[28], 0.75f);
    EXPECT_EQ(out[block - 1], 0.75f);
    EXPECT_EQ(pvo.getNumRealTimePoints(), 0);
}

TEST(ParameterValueObject, AutomationCurveDropsPointsOutsideTheBlock)
{
    ParameterValueObject pvo;
    // A block of 64 covers times 0 to 63. Both points are discarded rather than kept for a later
    // block, so the curve stays at 0.
    pvo.addRealTimePoint(0.9f, -1.0f);
    pvo.addRealTimePoint(0.6f, 100.0f);
    const float* out = pvo.buildAutomationCurve(block, rate);
    EXPECT_EQ(out[block - 1], 0.0f);
    EXPECT_EQ(pvo.getNumRealTimePoints(), 0);
}

TEST(ParameterValueObject, AutomationRampStartedNearTheEndContinuesInTheNextBlock)
{
    ParameterValueObject pvo;
    pvo.buildAutomationCurve(block, rate);
    pvo.addRealTimePoint(1.0f, 60.0f);
    const float* out = pvo.buildAutomationCurve(block, rate);
    const auto lastOfFirst = out[block - 1];
    EXPECT_GT(lastOfFirst, 0.0f);
    EXPECT_LT(lastOfFirst, 1.0f);

    out = pvo.buildAutomationCurve(block, rate);
    EXPECT_GT(out[0], lastOfFirst);
    EXPECT_LT(out[18], 1.0f);
    EXPECT_EQ(out[19], 1.0f); // 4 ramp samples in the first block, 20 in the second
}

TEST(ParameterValueObject, PreparedAutomationAndModulationAllocateNothing)
{
    ParameterValueObject pvo;
    pvo.prepareAutomationCurve(2048);
    pvo.prepareAudioModBuffer();
    pvo.audioRateFlag = true;

    // Counting starts after the preparation, which may allocate. The lengths of 20000 go beyond
    // the prepared audio buffer and must not make it grow.
    AllocationCounter::Scope scope;
    pvo.addRealTimePoint(0.5f, 3.0f);
    pvo.buildAutomationCurve(2048, rate);
    pvo.clearModBuffer(20000);
    pvo.clearAudioModBuffer(20000);
    pvo.rescaleAudioModArray(20000);
    pvo.commitVisualModulation(0);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(ParameterValueObject, AudioModBufferNeverWritesPastItsEnd)
{
    ParameterValueObject pvo;
    pvo.clearAudioModBuffer(10000); // not prepared: nothing to clear, nothing allocated
    EXPECT_EQ(pvo.getAudioModBuffer(), nullptr);

    pvo.prepareAudioModBuffer();
    ASSERT_EQ(pvo.getAudioModCapacity(), ParameterValueObject::maxModulationBlock);
    std::fill(pvo.getAudioModBuffer(), pvo.getAudioModBuffer() + 8192, 1.0f);
    pvo.clearAudioModBuffer(10000);
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ(pvo.getAudioModBuffer()[i], 0.0f) << i;
}

TEST(ParameterValueObject, RescaleTurnsOffsetsIntoPlainValuesOncePerBlock)
{
    ParameterValueObject pvo;
    pvo.setMaxRange(0.0f, 100.0f);
    pvo.setValue(50.0f, false);
    pvo.prepareAudioModBuffer();
    auto* buffer = pvo.getAudioModBuffer();

    // The value 50 lies at 0.5 of the range. 0.5 + 0.25 gives 75, 0.5 - 0.75 is held at 0, and the
    // infinite offset counts as none, giving 50. The extremes keep the raw offsets, so -0.75 is
    // reported although the result was limited.
    buffer[0] = 0.25f;
    buffer[1] = -0.75f;
    buffer[2] = std::numeric_limits<float>::infinity();
    pvo.rescaleAudioModArray(4); // flag clear: no change
    EXPECT_EQ(buffer[0], 0.25f);

    pvo.audioRateFlag = true;
    pvo.rescaleAudioModArray(4);
    EXPECT_FLOAT_EQ(buffer[0], 75.0f);
    EXPECT_FLOAT_EQ(buffer[1], 0.0f);
    EXPECT_FLOAT_EQ(buffer[2], 50.0f);
    EXPECT_FLOAT_EQ(pvo.getAudioModMax(), 0.25f);
    EXPECT_FLOAT_EQ(pvo.getAudioModMin(), -0.75f);

    // A repeated pass would read 75 as an offset and end at the top of the range, 100.
    pvo.rescaleAudioModArray(4); // second call in the same block
    EXPECT_FLOAT_EQ(buffer[0], 75.0f);
}

TEST(ParameterValueObject, ColourTintsOnlyTheTintFill)
{
    ParameterValueObject pvo;
    pvo.setColor(juce::Colours::gold, false);
    EXPECT_EQ(pvo.getFill(3).colour, juce::Colours::gold);
    EXPECT_NEAR(pvo.getFill(1).colour.getFloatAlpha(), 0.33f, 0.01f);
    EXPECT_EQ(pvo.getColor(), juce::Colours::gold);
}
