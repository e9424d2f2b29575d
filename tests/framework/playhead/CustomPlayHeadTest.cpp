/*
 * Checks a play head that runs on its own tempo or takes over a host's transport. Two calls move
 * it: moveMarkers advances by a number of samples at a sample rate, and updateFromDAW takes what
 * the host offers. Both act on the same stored position, so an advance goes on from the last host
 * update. The position, beat, measure and subdivision readings are compared with numbers worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include "framework/playhead/CustomPlayHead.h"
#include "support/AllocationCounter.h"

namespace
{
// A host transport whose position a test scripts.
struct ScriptedHost : juce::AudioPlayHead
{
    // An empty result stands for a host that answers nothing, which differs from a position whose
    // fields are unset.
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

// Uses 3/4 time so that taken-over values differ from the head's own 4/4. The bar start assumes
// three quarter notes a bar, so 7.5 gives 6; changing the signature afterwards leaves it as it
// was.
ScriptedHost hostAt(double ppq, double bpm)
{
    ScriptedHost host;
    juce::AudioPlayHead::PositionInfo info;
    info.setPpqPosition(ppq);
    info.setBpm(bpm);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature { 3, 4 });
    info.setPpqPositionOfLastBarStart(std::floor(ppq / 3.0) * 3.0);
    info.setTimeInSamples(int64_t(123456));
    info.setTimeInSeconds(2.8);
    info.setIsPlaying(true);
    info.setIsLooping(true);
    host.position = info;
    return host;
}

// Both optionals are read unchecked, so the head must hold a position and a quarter-note time.
double ppqOf(const CustomPlayHead& head) { return *head.getPosition()->getPpqPosition(); }
double barStartOf(const CustomPlayHead& head) { return *head.getPosition()->getPpqPositionOfLastBarStart(); }
} // namespace

TEST(CustomPlayHead, StartsAtTheTopOfABarIn44At120)
{
    const CustomPlayHead head;
    const auto position = head.getPosition();
    ASSERT_TRUE(position.hasValue());

    EXPECT_EQ(position->getTimeSignature()->numerator, 4);
    EXPECT_EQ(position->getTimeSignature()->denominator, 4);
    EXPECT_DOUBLE_EQ(*position->getBpm(), 120.0);
    EXPECT_DOUBLE_EQ(*position->getPpqPosition(), 0.0);
    EXPECT_DOUBLE_EQ(*position->getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_EQ(position->getFrameRate()->getBaseRate(), 30);
    EXPECT_FALSE(position->getFrameRate()->isDrop());
    EXPECT_TRUE(position->getIsPlaying());
    EXPECT_FALSE(position->getIsRecording());
    EXPECT_FALSE(position->getTimeInSamples().hasValue());
    EXPECT_FALSE(position->getTimeInSeconds().hasValue());
    EXPECT_FALSE(position->getLoopPoints().hasValue());
    EXPECT_FALSE(position->getBarCount().hasValue());

    EXPECT_EQ(head.getCurrentBeat(), 1);
    EXPECT_EQ(head.getCurrentMeasure(), 0);
    EXPECT_EQ(head.getBeatsPerMeasure(), 4);
    EXPECT_EQ(head.getCurrentEigth(), 0);
    EXPECT_DOUBLE_EQ(head.getMeterPercentage(), 0.0);
}

TEST(CustomPlayHead, AdvancesByTheBlockAndStartsBarsWhenOneIsOver)
{
    CustomPlayHead head;

    // 441 samples at 44100 Hz are 0.01 s, and 120 beats a minute are two a second, hence 0.02.
    head.moveMarkers(441, 44100.0f);
    EXPECT_NEAR(ppqOf(head), 0.02, 1.0e-7);
    EXPECT_EQ(*head.getPosition()->getTimeInSamples(), 441);
    EXPECT_NEAR(*head.getPosition()->getTimeInSeconds(), 0.01, 1.0e-7);

    // 200 blocks of 0.02 quarter notes make one 4/4 bar; the bar start moves only once ppq exceeds 4.
    int crossings = 0;
    double firstBarStartChange = -1.0;
    // Starts at 1 because one block was advanced above; 260 blocks in all reach 5.2.
    for (int block = 1; block < 260; ++block)
    {
        const auto before = ppqOf(head);
        head.moveMarkers(441, 44100.0f);
        EXPECT_NEAR(ppqOf(head) - before, 0.02, 1.0e-6);
        crossings += head.isCrossingEigthNote() ? 1 : 0;

        if (firstBarStartChange < 0.0 && barStartOf(head) > 0.0)
            firstBarStartChange = ppqOf(head);
    }

    EXPECT_GT(firstBarStartChange, 4.0);
    // The bar may start at most one block late; the extra 0.001 leaves room for rounding.
    EXPECT_LT(firstBarStartChange, 4.0 + 0.021);
    EXPECT_DOUBLE_EQ(barStartOf(head), 4.0);
    EXPECT_EQ(head.getCurrentMeasure(), 1);
    EXPECT_EQ(crossings, 10); // 5.2 quarter notes: eighths 1 .. 10
    EXPECT_EQ(*head.getPosition()->getTimeInSamples(), 260 * 441);
    EXPECT_DOUBLE_EQ(head.getRunningSampleCount(), 260.0 * 441.0);
}

TEST(CustomPlayHead, AdvanceFollowsTheTempoAndNeverGoesInfinite)
{
    CustomPlayHead head;
    head.setBpm(90.0f);
    head.moveMarkers(48000, 48000.0f);
    EXPECT_NEAR(ppqOf(head), 1.5, 1.0e-5);

    // Dividing by a sample rate of 0 would give infinity, which later advances could not undo, so
    // the position must stay where it is.
    head.moveMarkers(512, 0.0f);
    EXPECT_TRUE(std::isfinite(ppqOf(head)));
    EXPECT_NEAR(ppqOf(head), 1.5, 1.0e-5);
}

TEST(CustomPlayHead, SampleTimeStaysExactPastFloatPrecision)
{
    CustomPlayHead head;
    auto host = hostAt(0.0, 120.0);
    // 2^24 + 1 is the first whole number a float cannot hold; counting in float would lose the odd
    // sample.
    host.position->setTimeInSamples(int64_t((1 << 24) + 1));
    head.updateFromDAW(&host);

    head.moveMarkers(441, 44100.0f);
    EXPECT_EQ(*head.getPosition()->getTimeInSamples(), (1 << 24) + 1 + 441);
}

TEST(CustomPlayHead, BeatAndSubdivisionCounters)
{
    CustomPlayHead head;
    auto host = hostAt(5.7, 120.0);
    // The host still reports its bar start as 3, yet the beat is 2: the counters work from the
    // position and the signature, 5.7 - 4 = 1.7, not from the given bar start. The meter is 1.7 /
    // 4 = 0.425.
    host.position->setTimeSignature(juce::AudioPlayHead::TimeSignature { 4, 4 });
    head.updateFromDAW(&host);

    EXPECT_EQ(head.getCurrentBeat(), 2);
    EXPECT_EQ(head.getCurrentMeasure(), 1);
    EXPECT_EQ(head.getCurrentEigth(), 3);     // (int) 11.4 mod 8
    EXPECT_EQ(head.getCurrentSixteenth(), 6); // (int) 22.8 mod 16
    EXPECT_NEAR(head.getMeterPercentage(), 0.425, 1.0e-6);
    EXPECT_FALSE(head.isCrossingEigthNote()); // right after a host update
    EXPECT_FALSE(head.isCrossingSixteenthNote());

    // A bar without beats leaves nothing to divide by, so the counters fall back to their starting
    // values.
    host.position->setTimeSignature(juce::AudioPlayHead::TimeSignature { 0, 4 });
    head.updateFromDAW(&host);
    EXPECT_EQ(head.getCurrentBeat(), 1);
    EXPECT_EQ(head.getCurrentMeasure(), 0);
    EXPECT_EQ(head.getBeatsPerMeasure(), 0);
}

TEST(CustomPlayHead, TakesTheHostTransport)
{
    CustomPlayHead head;
    auto host = hostAt(7.5, 133.0);
    head.updateFromDAW(&host);

    const auto position = head.getPosition();
    EXPECT_DOUBLE_EQ(*position->getBpm(), 133.0);
    EXPECT_DOUBLE_EQ(*position->getPpqPosition(), 7.5);
    EXPECT_DOUBLE_EQ(*position->getPpqPositionOfLastBarStart(), 6.0);
    EXPECT_EQ(position->getTimeSignature()->numerator, 3);
    EXPECT_EQ(*position->getTimeInSamples(), 123456);
    EXPECT_DOUBLE_EQ(*position->getTimeInSeconds(), 2.8);
    EXPECT_FALSE(position->getFrameRate().hasValue()); // the host gave none
    EXPECT_TRUE(position->getIsLooping());
    EXPECT_EQ(head.getBeatsPerMeasure(), 3);
    EXPECT_EQ(head.getCurrentBeat(), 2);

    // Advancing after a host update continues from the host's position.
    head.moveMarkers(441, 44100.0f);
    // 133 / 60 quarter notes a second for 0.01 s add 0.0221666.
    EXPECT_NEAR(ppqOf(head), 7.5 + 0.0221666, 1.0e-5);
    EXPECT_EQ(*head.getPosition()->getTimeInSamples(), 123456 + 441);
}

TEST(CustomPlayHead, MissingHostFieldsKeepOrDefaultAsTheyShould)
{
    CustomPlayHead head;
    // 97 differs from the default 120, so a tempo reset would show.
    head.setBpm(97.0f);

    ScriptedHost bare;
    bare.position = juce::AudioPlayHead::PositionInfo {};
    head.updateFromDAW(&bare);

    const auto position = head.getPosition();
    EXPECT_DOUBLE_EQ(*position->getBpm(), 97.0); // the metronome's tempo stays
    EXPECT_DOUBLE_EQ(*position->getPpqPosition(), 0.0);
    EXPECT_DOUBLE_EQ(*position->getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_EQ(position->getTimeSignature()->numerator, 4); // the stored signature stays
    // The playing flag is a plain bool that starts false, so unlike the tempo it cannot be absent
    // and replaces the head's own.
    EXPECT_FALSE(position->getIsPlaying());

    // NaN from a host counts as not given.
    auto broken = hostAt(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity());
    // The bar start is NaN too, as hostAt works it out from the position.
    head.updateFromDAW(&broken);
    EXPECT_DOUBLE_EQ(*head.getPosition()->getBpm(), 97.0);
    EXPECT_TRUE(std::isfinite(ppqOf(head)));
    EXPECT_EQ(head.getCurrentMeasure(), 0);
}

TEST(CustomPlayHead, NoHostOrNoPositionChangesNothing)
{
    CustomPlayHead head;
    head.moveMarkers(4410, 44100.0f);
    const auto before = ppqOf(head);

    head.updateFromDAW(nullptr);
    ScriptedHost silent;
    head.updateFromDAW(&silent);

    EXPECT_DOUBLE_EQ(ppqOf(head), before);
    EXPECT_EQ(*head.getPosition()->getTimeInSamples(), 4410);
    EXPECT_TRUE(head.getPosition()->getIsPlaying());
}

TEST(CustomPlayHead, AudioThreadCallsDoNotAllocate)
{
    CustomPlayHead head;
    auto host = hostAt(12.25, 128.0);

    // Host and head are built before counting begins. ignoreUnused still evaluates its arguments,
    // so the getters are covered as well.
    AllocationCounter::Scope scope;
    for (int block = 0; block < 64; ++block)
    {
        head.updateFromDAW(&host);
        head.moveMarkers(512, 48000.0f);
        const auto position = head.getPosition();
        juce::ignoreUnused(position, head.getCurrentBeat(), head.getCurrentMeasure(), head.isCrossingSixteenthNote());
    }
    EXPECT_EQ(scope.count(), 0u);
}
