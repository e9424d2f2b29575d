/*
 * Checks when a deck counts as in sync with the host's bar, how it loses and regains that, and how
 * slicing confines it to a window of the bar. Two static functions give the time a deck must stay
 * near normal speed and the host's place in the bar. The other tests place the host with
 * setHost(), change parameters and run blocks; each block moves the host on, so a position holds
 * only until the next run(). Parameter changes made between blocks may need one block to take
 * effect.
 */
#include "turntable/deck/DeckFixture.h"

#include <gtest/gtest.h>

using P = Turntable::Param;

namespace
{
juce::Optional<juce::AudioPlayHead::PositionInfo> positionAt(double bpm, int numerator, double ppq)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(bpm);
    // The denominator is fixed at 4, so the numerator is also the bar's length in quarter notes.
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature { numerator, 4 });
    info.setPpqPosition(ppq);
    return info;
}

// A deck playing at 1.0 in sync, with the filter settled.
void settleInSync(DeckFixture& f)
{
    f.deck->resync();
    f.run(40);
}
} // namespace

TEST(TurntableSync, AutoSyncLimitIsAnEighthOfABar)
{
    // At 120 bpm a 4/4 bar is 4 * 0.5 s, or 96000 samples at 48 kHz, and an eighth of it is 12000.
    // A position without a tempo and a rate of 0 both fall back to 5512.5. A numerator of 40
    // counts as 20, which gives 60000.
    EXPECT_DOUBLE_EQ(Turntable::autoSyncLimit(48000.0, positionAt(120.0, 4, 0.0)), 12000.0);
    EXPECT_DOUBLE_EQ(Turntable::autoSyncLimit(48000.0, juce::AudioPlayHead::PositionInfo()), 5512.5);
    EXPECT_DOUBLE_EQ(Turntable::autoSyncLimit(0.0, positionAt(120.0, 4, 0.0)), 5512.5);
    EXPECT_DOUBLE_EQ(Turntable::autoSyncLimit(48000.0, positionAt(120.0, 40, 0.0)), 0.5 * 20 * 48000.0 * 0.125);
}

TEST(TurntableSync, MeterFractionCountsQuarterNotesOfTheBar)
{
    EXPECT_EQ(Turntable::CalculateMeterPercentage({}), 0.0f);
    // The place within the bar, as a share of it: 5.0 in 4/4 is one quarter note into the second
    // bar, 1 / 4; 4.5 in 3/4 is 1.5 / 3. No position, no tempo or a place before the start gives
    // 0.
    EXPECT_FLOAT_EQ(Turntable::CalculateMeterPercentage(positionAt(120.0, 4, 5.0)), 0.25f);
    EXPECT_FLOAT_EQ(Turntable::CalculateMeterPercentage(positionAt(120.0, 3, 4.5)), 0.5f);
    EXPECT_EQ(Turntable::CalculateMeterPercentage(positionAt(0.0, 4, 5.0)), 0.0f);
    EXPECT_EQ(Turntable::CalculateMeterPercentage(positionAt(120.0, 4, -1.0)), 0.0f);
}

TEST(TurntableSync, SyncReturnsOnlyAtTheNextEvenQuarterNoteAfterTheLimit)
{
    DeckFixture f; // 120 bpm, 4/4, 48 kHz: a quarter note is 24000 samples, the limit 12000
    settleInSync(f);
    f.setHost(120.0, 4, 0.05);
    f.param(P::syncParam).setParamValue(0.0f);
    f.run(); // the message thread's change is taken on the audio thread
    ASSERT_EQ(f.param(P::syncParam).getParamValue(), 0.0f);

    int regainedAt = -1;
    // From 0.05 the host reaches quarter note 1 after 22800 samples, already past the limit of
    // 12000, so waiting on until 2 shows that the odd one is skipped. 300 blocks cover 6.4 quarter
    // notes, which bounds the search.
    for (int block = 0; block < 300 && regainedAt < 0; ++block)
    {
        f.run();
        if (f.param(P::syncParam).getParamValue() == 1.0f)
            regainedAt = block;
    }
    ASSERT_GE(regainedAt, 0);
    // The first block that passes quarter note 2 starts at or after it; no earlier block regained sync.
    const double ppqAtRegain = f.host.ppqPosition() - 512.0 / 24000.0;
    // run() moves the host on after the block, so one block (512 / 24000, about 0.021 quarter
    // notes) was taken off to get back to where the regaining block started.
    EXPECT_GE(ppqAtRegain, 2.0);
    EXPECT_LT(ppqAtRegain, 2.0 + 512.0 / 24000.0);

    // Scratched out of 0.95..1.05, sync drops.
    f.param(P::ffParam).setParamValue(1.0f);
    // Fast-forward heads for 4, far outside the range, and the count of samples near base speed
    // starts again from 0.
    f.run(3);
    EXPECT_EQ(f.param(P::syncParam).getParamValue(), 0.0f);
    EXPECT_EQ(f.deck->getNearBaseSamples(), 0.0f);
}

TEST(TurntableSync, NoAutoSyncWithoutSyncLockOrWhileSlicing)
{
    for (const bool slicing : { false, true })
    {
        DeckFixture f;
        settleInSync(f);
        f.setHost(120.0, 4, 0.05);
        if (slicing)
            f.param(P::sliceTriggerParam).setParamValue(1.0f);
        else
            f.param(P::syncLockParam).setParamValue(0.0f);
        f.param(P::syncParam).setParamValue(0.0f);
        // Long enough to pass quarter notes 2, 4 and 6, at the first of which the deck would
        // otherwise be back in sync.
        f.run(300);
        EXPECT_EQ(f.param(P::syncParam).getParamValue(), 0.0f) << (slicing ? "slicing" : "no sync lock");
    }
}

TEST(TurntableSync, ResyncClearsShiftsAndPutsTheDeckOnTheHostsBar)
{
    DeckFixture f;
    f.setHost(120.0, 4, 5.0);
    // Each value is moved off what a resync should leave. The host is at 5.0 in 4/4, so the phase
    // must go from 0.7 to 0.25.
    f.param(P::pitchShiftParam).setParamValue(1.5f);
    f.param(P::tempoShiftParam).setParamValue(0.75f);
    f.deck->getOutputNode().mute.setParamValue(1.0f);
    f.deck->setMeasurePhase(0.7f);
    EXPECT_FALSE(f.deck->isSynced());

    f.deck->resync();
    EXPECT_EQ(f.param(P::pitchShiftParam).getParamValue(), 1.0f);
    EXPECT_EQ(f.param(P::tempoShiftParam).getParamValue(), 1.0f);
    EXPECT_EQ(f.deck->getOutputNode().mute.getParamValue(), 0.0f);
    EXPECT_FLOAT_EQ(f.deck->getMeasurePhase(), 0.25f);
    EXPECT_TRUE(f.deck->isSynced());
    EXPECT_EQ(f.param(P::syncParam).getParamValue(), 1.0f);

    // Any movement of the platter that moved the deck off the host's fraction is out of sync.
    f.deck->setMeasurePhase(std::nextafter(0.25f, 1.0f));
    EXPECT_FALSE(f.deck->isSynced());
}

TEST(TurntableSync, InPhaseAHairBelowNormalSpeedIsNotSyncedAndResyncBringsNormalSpeed)
{
    DeckFixture f;
    f.setHost(120.0, 4, 5.0);
    // With sync lock off, the 200 blocks can't bring sync back by themselves and leave the speed
    // to the motor.
    f.param(P::syncLockParam).setParamValue(0.0f);
    f.param(P::syncParam).setParamValue(0.0f);
    f.run(200);
    // The motor's approach from rest stops short of 1 at the default "Friction".
    ASSERT_LT(f.deck->getSpeedSmoother().current, 1.0f);
    ASSERT_GT(f.deck->getSpeedSmoother().current, 0.99f);

    f.deck->setMeasurePhase(0.25f);
    EXPECT_FALSE(f.deck->isSynced());
    f.param(P::syncParam).setParamValue(1.0f);
    f.deck->resync();
    EXPECT_EQ(f.deck->getSpeedSmoother().current, 1.0f);
    EXPECT_TRUE(f.deck->isSynced());
    // From exactly 1 there is nothing left to approach, so the motor's step is 0 and the speed
    // stays exact.
    f.run(40);
    EXPECT_EQ(f.deck->getSpeedSmoother().current, 1.0f) << "normal speed holds once synced";
}

TEST(TurntableSlicing, SlicePadsSetTheOffsetAndTheWindowAndTheirReleaseResyncs)
{
    DeckFixture f;
    // The motor alone, from rest: not yet a bar's eighth near normal speed, so no auto-sync either.
    f.run(40);
    f.setHost(120.0, 4, 0.0);
    f.param(P::sliceLengthParam).setParamValue(0.25f);
    // The slice parameters follow one another from firstSliceParam, so + 2 is the third pad, whose
    // place is 0.25 of the bar.
    auto& slice3 = f.param(static_cast<P>(Turntable::firstSliceParam + 2));

    slice3.setParamValue(1.0f);
    EXPECT_FLOAT_EQ(f.param(P::sliceOffsetParam).getParamValue(), 0.25f);
    EXPECT_FLOAT_EQ(f.deck->getMeasurePhase(), 0.25f);
    EXPECT_EQ(f.param(P::sliceTriggerParam).getParamValue(), 1.0f);
    // The window is a share of the bar in samples: a quarter of 4 * 0.5 s at 48 kHz is 24000. The
    // release below sets it to 0, which means no window.
    EXPECT_DOUBLE_EQ(f.deck->getInsetLength(), 0.25 * 0.5 * 4 * 48000.0);
    EXPECT_EQ(f.param(P::syncParam).getParamValue(), 0.0f);

    slice3.setParamValue(0.0f);
    EXPECT_EQ(f.param(P::sliceTriggerParam).getParamValue(), 0.0f);
    EXPECT_EQ(f.deck->getInsetLength(), 0.0);
    EXPECT_TRUE(f.deck->isResyncPending()) << "asked on the message thread, it runs with the next block";
    ASSERT_NE(f.deck->getSpeedSmoother().target, 1.0f) << "the motor alone stops short of 1";
    f.run();
    EXPECT_FALSE(f.deck->isResyncPending());
    EXPECT_EQ(f.deck->getSpeedSmoother().target, 1.0f) << "the resync jumped the speed to 1";
}

TEST(TurntableSlicing, TheWindowWrapsTheDecksPlaceInTheBar)
{
    DeckFixture f;
    settleInSync(f);
    f.param(P::sliceLengthParam).setParamValue(0.25f); // 24000 samples
    f.param(P::sliceTriggerParam).setParamValue(1.0f);
    const double length = f.deck->getInsetLength();
    ASSERT_EQ(length, 24000.0);
    const float phaseAtStart = f.deck->getMeasurePhase();
    // At normal speed 200 blocks are 102400 samples, so the window of 24000 wraps four times.
    for (int b = 0; b < 200; ++b)
    {
        f.run();
        ASSERT_GE(f.deck->getInsetPosition(), 0.0);
        ASSERT_LT(f.deck->getInsetPosition(), length);
        // Within one window (a quarter of the bar) of where the slice began, the bar's own wrap aside.
        auto moved = f.deck->getMeasurePhase() - phaseAtStart;
        // Takes whole bars out of the difference: from 0.95 to 0.05 reads as -0.9 and becomes 0.1,
        // the way really moved.
        moved -= std::round(moved);
        ASSERT_LT(std::abs(moved), 0.25f + 1.0e-3f) << b;
    }

    // Backwards, the window wraps the other way.
    f.param(P::rewParam).setParamValue(1.0f);
    for (int b = 0; b < 100; ++b)
    {
        f.run();
        ASSERT_GE(f.deck->getInsetPosition(), 0.0);
        ASSERT_LT(f.deck->getInsetPosition(), length);
    }
}

TEST(TurntableVolume, GainCurveAtTheCentreIsTheOutputVolume)
{
    DeckFixture f;
    f.manager.getCrossfade().setParamValue(0.5f);
    f.deck->getOutputNode().volume.setParamValue(-6.0f);
    // Every sample of the last block is compared, so the earlier blocks have to take up the
    // changes of volume and crossfader. The crossfader adds no loss at the centre, which leaves -6
    // dB, a gain of about 0.501.
    f.run(4);
    const float expected = std::pow(10.0f, -6.0f / 20.0f);
    for (int i = 0; i < f.blockSize; ++i)
        ASSERT_FLOAT_EQ(f.deck->getGainCurve()[i], expected) << i;
}
