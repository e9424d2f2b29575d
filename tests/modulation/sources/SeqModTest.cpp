/*
 * Tests the step sequencer: how keys become a ring of points, how a block reads that ring, and how
 * it is stored, drawn and recorded into. A key write or rebuildAutomation computes the points
 * between keys from shape, skew, destination and amount, and processAutomation then plays them at
 * a position from the sample counter or the host. With 16 steps on 128 points, key k sits at point
 * 8 * k. The fixture keeps one state, so successive runs continue the same cycle of 88200 samples.
 */
#include "modulation/sources/ModFactory.h"
#include "modulation/sources/SeqMod.h"
#include "support/AllocationCounter.h"
#include "support/ScriptedPlayHead.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// A sequencer of 16 keys over 128 points with straight segments, run at 44100 Hz.
struct SeqModTest : ::testing::Test
{
    // The shared rate and host position are set before any block runs. Straight segments towards
    // the next key make the points in between easy to compute by hand.
    SeqModTest()
    {
        shared->setInternalSampleRate(44100.0f);
        setHost(120.0, 0.0);
        seq.getShapeParam().setParamValue(SeqMod::linear);
        seq.getDestParam().setParamValue(SeqMod::next);
    }
    // The shared data can outlive this fixture, so the earlier rate and a neutral host position
    // are put back for the tests that follow.
    ~SeqModTest() override
    {
        shared->setInternalSampleRate(previousRate);
        setHost(120.0, 0.0);
    }

    // Turns quarter notes into the sample time that a host reports: at 120 bpm, two quarter notes
    // are one second of samples. The tempo is a divisor and must not be 0.
    void setHost(double bpm, double ppq)
    {
        ScriptedPlayHead host;
        host.bpm = bpm;
        host.timeInSamples = static_cast<juce::int64>(ppq * host.sampleRate * 60.0 / bpm);
        shared->getPlayHead().updateFromDAW(&host);
    }

    // Writes at the exact start of step k, as a fraction of the ring.
    void key(int k, float v) { seq.setAutomationData(static_cast<float>(k) / 16.0f, v); }

    void run(int numSamples)
    {
        state->numSamples = numSamples;
        seq.processAutomation(state);
    }

    juce::SharedResourcePointer<MySharedData> shared;
    // Initialised from the member above it, so the order of the two matters. Members are set
    // before the constructor body runs, so this is the rate from before the fixture changed it.
    const float previousRate = shared->getInternalSampleRate();
    SeqMod seq;
    AutoMod::ModState::Ptr state { new AutoMod::ModState() };
};
} // namespace

TEST_F(SeqModTest, IsTheFactorysKindFourWithItsParameters)
{
    auto made = ModFactory::create(AutoMod::STEP_SEQUENCER);
    auto* fresh = dynamic_cast<SeqMod*>(made.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(made->getName(), "SEQ");
    EXPECT_EQ(fresh->getNumPoints(), 128);
    EXPECT_FLOAT_EQ(fresh->getStepsParam().getParamValue(), 16.0f);
    // The default of 16 steps sits in the middle of the parameter's travel, and so does the
    // default length of one bar below.
    EXPECT_NEAR(fresh->getStepsParam().getValue(), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(fresh->getShapeParam().getParamValue(), 4.0f);
    EXPECT_FLOAT_EQ(fresh->getDestParam().getParamValue(), 5.0f);
    EXPECT_FLOAT_EQ(fresh->getAmtParam().getParamValue(), 100.0f);
    EXPECT_FLOAT_EQ(fresh->getLengthParam().getParamValue(), 1.0f);
    EXPECT_NEAR(fresh->getLengthParam().getValue(), 0.5f, 1e-4f);
}

TEST_F(SeqModTest, SixteenStepsPutKeysEveryEighthPointAndTheLastSegmentWrapsToTheFirstKey)
{
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ(seq.getKeyIndexForPerc(static_cast<float>(k) / 16.0f), 8 * k) << k;
        // A position just before the next key still belongs to the current step: it is rounded
        // down, not to the nearest key.
        EXPECT_EQ(seq.getKeyIndexForPerc((static_cast<float>(k) + 0.99f) / 16.0f), 8 * k) << k;
    }

    // Key 15 is point 120, and its target is point 0, eight points on. The fall from 1 to -1 is
    // thus 0.25 a point: 0.75 at 121, 0 at 124 and -0.75 at 127.
    key(15, 1.0f);
    key(0, -1.0f);
    EXPECT_FLOAT_EQ(seq.getPoint(120), 1.0f);
    EXPECT_FLOAT_EQ(seq.getPoint(121), 0.75f);
    EXPECT_FLOAT_EQ(seq.getPoint(124), 0.0f);
    EXPECT_FLOAT_EQ(seq.getPoint(127), -0.75f);
    // Between the last point and the first the ring closes.
    EXPECT_NEAR(seq.getAutoVal(127.5f / 128.0f), -0.875f, 1e-6f);
}

TEST_F(SeqModTest, DestinationZeroFallsAllTheWayOrHalfWayWithTheAmount)
{
    seq.getDestParam().setParamValue(SeqMod::zero);
    // The amount sets how far a segment falls towards zero. From 0.8, 100 percent aims at 0: 0.4
    // halfway and 0.1 after seven eighths. 50 percent aims at 0.4: 0.6 and 0.45.
    for (auto [amount, atHalf, beforeNextKey] : { std::tuple { 100.0f, 0.4f, 0.1f }, { 50.0f, 0.6f, 0.45f } })
    {
        seq.getAmtParam().setParamValue(amount);
        // The keys are written again after the amount has changed, so that the points are computed
        // with the new one.
        for (int k = 0; k < 16; ++k)
            key(k, 0.8f);
        for (int k = 0; k < 16; ++k)
        {
            EXPECT_FLOAT_EQ(seq.getPoint(8 * k), 0.8f);
            EXPECT_NEAR(seq.getPoint(8 * k + 4), atHalf, 1e-6f) << amount;
            EXPECT_NEAR(seq.getPoint(8 * k + 7), beforeNextKey, 1e-6f) << amount;
        }
    }
}

TEST_F(SeqModTest, SegmentShapesAndSkew)
{
    key(0, 0.2f);
    key(1, 0.6f);
    EXPECT_NEAR(seq.getPoint(4), 0.4f, 1e-6f);

    // Skew -100 turns a straight segment away from its target, towards start - (target - start).
    seq.getSkewParam().setParamValue(-100.0f);
    // No key is written after the skew changes, so the points are recomputed explicitly.
    seq.rebuildAutomation();
    // Start 0.2, target 0.6: halfway 0.2 - 0.4 * 0.5 = 0, and after three quarters 0.2 - 0.4 *
    // 0.75 = -0.1.
    EXPECT_NEAR(seq.getPoint(4), 0.0f, 1e-6f);
    EXPECT_NEAR(seq.getPoint(6), -0.1f, 1e-6f);

    seq.getSkewParam().setParamValue(0.0f);
    for (auto shape : { SeqMod::bezier, SeqMod::quad, SeqMod::exponential })
    {
        seq.getShapeParam().setParamValue(static_cast<float>(shape));
        seq.rebuildAutomation();
        for (int j = 1; j < 8; ++j)
        {
            EXPECT_GE(seq.getPoint(j), seq.getPoint(j - 1)) << shape << " " << j; // rising toward the next key
            EXPECT_LE(seq.getPoint(j), 0.6f);
        }
    }
    // Bezier with no skew bends a little below the straight line: its control point sits at 0.5.
    seq.getShapeParam().setParamValue(SeqMod::bezier);
    seq.rebuildAutomation();
    EXPECT_NEAR(seq.getPoint(4), 0.2f + 0.4f * (0.25f + 2.0f * 0.5f * 0.25f), 1e-6f);
    // Exponential with no skew has exponent 2.125.
    seq.getShapeParam().setParamValue(SeqMod::exponential);
    seq.rebuildAutomation();
    // 0.5 to the power 2.125 is about 0.229, which puts the point near 0.292, well below the
    // straight line's 0.4.
    EXPECT_NEAR(seq.getPoint(4), 0.2f + 0.4f * std::pow(0.5f, 2.125f), 1e-6f);
}

TEST_F(SeqModTest, RangeOffMapsTheSequenceToZeroToOne)
{
    seq.getStepsParam().setParamValue(4.0f);
    seq.getDestParam().setParamValue(SeqMod::prev);
    seq.getAmtParam().setParamValue(0.0f); // flat steps
    seq.setAutomationData(0.0f, -1.0f);
    seq.setAutomationData(0.25f, 0.0f);
    seq.setAutomationData(0.5f, 1.0f);
    seq.setAutomationData(0.75f, 0.5f);

    // With the range off, a value v becomes (v + 1) / 2, so 0.5 turns into 0.75; with it on, the
    // values come out as written.
    for (auto [range, expected] : { std::pair { 0.0f, std::array { 0.0f, 0.5f, 1.0f, 0.75f } },
                                    { 1.0f, std::array { -1.0f, 0.0f, 1.0f, 0.5f } } })
    {
        seq.getRangeParam().setParamValue(range);
        // Starts the second pass at the beginning of the cycle, so quarter 0 again meets the first
        // step.
        state->sampleCounter = 0;
        for (int quarter = 0; quarter < 4; ++quarter)
        {
            run(22050); // a quarter of the 88200-sample cycle at 120 bpm
            EXPECT_NEAR(state->output[100], expected[static_cast<size_t>(quarter)], 1e-6f) << range << " " << quarter;
        }
        // Four quarters make exactly 88200 samples, and the position wraps to 0 where it could
        // have stopped at 1.
        EXPECT_NEAR(seq.getCurrentPercentage(state), 0.0f, 1e-6f);
    }
}

TEST_F(SeqModTest, SyncedBlocksHoldOneValueAtTheHostPosition)
{
    seq.getSyncParam().setParamValue(1.0f);
    for (int k = 0; k < 16; ++k)
        key(k, static_cast<float>(k) / 16.0f);
    setHost(120.0, 2.0); // half a bar: key 8
    // 2 of 4 quarter notes is position 0.5, and key 8 holds 8 / 16 = 0.5.
    run(512);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ(state->output[i], 0.5f);
    // The host gives the position, so the sample counter stays put.
    EXPECT_EQ(state->sampleCounter, 0u);
    EXPECT_FLOAT_EQ(state->position, 0.5f);
}

TEST_F(SeqModTest, AutoDataIsStoredWithFourDecimalsAndSingleBlanks)
{
    juce::ValueTree node("mod0");
    // The text decides the size of the ring: three numbers replace the 128 points by three.
    node.setProperty(SeqMod::autoDataId, "0.5 -1 0", nullptr);
    seq.loadScene(node);
    ASSERT_EQ(seq.getNumPoints(), 3);

    juce::ValueTree saved("mod0");
    seq.saveScene(saved);
    EXPECT_EQ(saved[SeqMod::autoDataId].toString(), "0.5000 -1.0000 0.0000");
    EXPECT_TRUE(saved.getChildWithName("Length").isValid());

    SeqMod other;
    other.loadScene(saved);
    // Text that has been through one save comes back unchanged from the next load, so repeated
    // saving does not drift.
    EXPECT_EQ(other.getAutoDataText(), "0.5000 -1.0000 0.0000");
}

TEST_F(SeqModTest, StoredRingsOfTwoPointsOrOfBlanksOnly)
{
    juce::ValueTree node("mod0");
    node.setProperty(SeqMod::autoDataId, "0.25 -0.5", nullptr);
    seq.loadScene(node);
    ASSERT_EQ(seq.getNumPoints(), 2);
    // There are 16 steps but only two points, so several steps share a point; the index must still
    // stay inside the ring.
    for (int k = 0; k < 16; ++k)
        EXPECT_TRUE(juce::isPositiveAndBelow(seq.getKeyIndexForPerc(static_cast<float>(k) / 16.0f), 2)) << k;

    // Neither text holds a finite number. At least one point has to remain, or writing a key and
    // playing a block would have nothing to index.
    for (const char* text : { "   ", " nan inf " })
    {
        node.setProperty(SeqMod::autoDataId, text, nullptr);
        seq.loadScene(node);
        EXPECT_GE(seq.getNumPoints(), 1) << text;
        seq.setAutomationData(0.3f, 0.5f);
        run(256);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(std::isfinite(state->output[i])) << text;
    }

    // A record without points zeroes the ring it has.
    node.setProperty(SeqMod::autoDataId, "0.1 0.2 0.3", nullptr);
    seq.loadScene(node);
    node.removeProperty(SeqMod::autoDataId, nullptr);
    seq.loadScene(node);
    EXPECT_EQ(seq.getAutoDataText(), "0.0000 0.0000 0.0000");

    // Older records keep the length under "Len".
    juce::ValueTree older("mod0");
    // 4 differs from both the default of 1 and the 2 written below, so a result of 2 can only have
    // come from the renamed child.
    seq.getLengthParam().setParamValue(4.0f);
    seq.saveScene(older);
    auto len = older.getChildWithName("Length");
    len.setProperty("value", 2.0f, nullptr);
    older.removeChild(len, nullptr);
    // A ValueTree's type is fixed when it is made, so renaming means copying into a new tree. The
    // removed child can still be read because len holds a reference to it.
    juce::ValueTree renamed("Len");
    renamed.copyPropertiesAndChildrenFrom(len, nullptr);
    older.appendChild(renamed, nullptr);
    SeqMod fromOld;
    fromOld.loadScene(older);
    EXPECT_FLOAT_EQ(fromOld.getLengthParam().getParamValue(), 2.0f);
}

TEST_F(SeqModTest, DrawingAcrossTheRingFillsTheShortWayRound)
{
    // During a gesture, the keys between two successive writes are filled in.
    seq.setGesturing(true);
    key(1, 0.5f);
    // From key 1 to key 14 it is three steps back through 0 and 15 but thirteen forwards, so the
    // fill crosses the start of the ring and keys 2 to 13 stay at 0.
    key(14, -0.5f);
    seq.setGesturing(false);

    EXPECT_NE(seq.getPoint(0), 0.0f);
    EXPECT_NE(seq.getPoint(120), 0.0f);
    for (int k = 2; k <= 13; ++k)
        EXPECT_EQ(seq.getPoint(8 * k), 0.0f) << k;

    // Outside a gesture a write is a single key.
    key(5, 0.9f);
    EXPECT_EQ(seq.getPoint(8 * 4), 0.0f);
}

TEST_F(SeqModTest, RecordingWritesKeysWhileTheParameterGesturesAndRestoresItsBase)
{
    MidiParam target("target", juce::NormalisableRange<float>(0.0f, 1.0f));
    target.setValue(0.25f);
    // Set to off beforehand, so that the check below shows arming switches the range back on.
    seq.getRangeParam().setParamValue(0.0f);
    seq.setRecording(&target);
    EXPECT_TRUE(seq.isRecordArmed());
    EXPECT_TRUE(seq.hasBeenRecorded());
    EXPECT_EQ(seq.getRangeParam().getValue(), 1.0f);
    // The base is the value the parameter had when it was armed; it is what the parameter returns
    // to after the gesture.
    EXPECT_FLOAT_EQ(seq.getRecordBase(), 0.25f);

    target.startGesture();
    target.updateValue(0.75f, true, 0.0);
    run(11025); // an eighth of a cycle: key 2
    EXPECT_TRUE(target.getParam()->recordingMark.load());
    // The parameter's 0..1 is recorded as -1..1: 0.75 * 2 - 1 = 0.5, stored at key 2, which is
    // point 16.
    EXPECT_FLOAT_EQ(seq.getPoint(16), 0.5f);

    target.endGesture();
    // The base value and the cleared mark are checked after one more block has followed the end of
    // the gesture.
    run(64);
    EXPECT_FLOAT_EQ(target.getValue(), 0.25f);
    EXPECT_FALSE(target.getParam()->recordingMark.load());

    seq.setRecording(nullptr);
    EXPECT_FALSE(seq.isRecordArmed());
    EXPECT_EQ(seq.getRecordTarget(), nullptr);
}

TEST_F(SeqModTest, ABusyEditHoldsTheLastValueWithoutWaiting)
{
    seq.clearAutomation(0.5f);
    run(64);
    ASSERT_FLOAT_EQ(state->output[63], 0.5f);
    // Changed before the lock is taken, so the held 0.5 can be told apart from the new data, which
    // would give -1.
    seq.clearAutomation(-1.0f);

    std::atomic<bool> held { false }, release { false };
    std::thread editor([&] {
        const juce::ScopedLock sl(seq.getDataLock());
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    // The block must not start until the other thread really holds the lock.
    while (! held)
        std::this_thread::yield();

    // Release comes only after this returns, so waiting for the lock here would hang the test.
    run(64);
    release = true;
    editor.join();
    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ(state->output[i], 0.5f);
    // 64 samples before the lock and 64 during it: the timing does not slip while the output is
    // held.
    EXPECT_EQ(state->sampleCounter, 128u); // the clock ran on

    // With the lock free again, the next block picks up the edit.
    run(64);
    EXPECT_FLOAT_EQ(state->output[0], -1.0f);
}

TEST_F(SeqModTest, SteadyBlocksAndRecordingAllocateNothing)
{
    MidiParam target("target", juce::NormalisableRange<float>(0.0f, 1.0f));
    seq.setRecording(&target);
    target.startGesture();
    // One block runs before counting starts, so that buffers growing to their size are not held
    // against the steady state.
    run(512);
    AllocationCounter::Scope scope;
    for (int i = 0; i < 20; ++i)
    {
        // The value moves in every block, so the recording has new data to write while allocations
        // are counted.
        target.updateValue(static_cast<float>(i) / 20.0f, false, 0.0);
        run(512);
    }
    EXPECT_EQ(scope.count(), 0u);
    target.endGesture();
}
