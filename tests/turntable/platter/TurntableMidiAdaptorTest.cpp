/*
 * Feeds timed MIDI messages to the platter adaptor and checks the speeds it makes of them.
 * Messages are first mapped to touch or tick parameters; a tick or a counter step then becomes a
 * speed event, the event sets the ramp target, and the speed array glides there in 5 ms, stored as
 * the speed minus the deck's base speed. Timing carries over from block to block, so the length
 * and order of the blocks before an event are part of what it is expected to give.
 */
#include "turntable/platter/PlatterFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using P = Turntable::Param;

namespace
{
constexpr int tickCC = 16;
}

TEST(PlatterVelocity, TickRateAndMultiplierGiveTheSpeed)
{
    // Each case: "Sensitivity" (normalised), what "Tick Forward" and "Tick Back" learnt on controller 16, and
    // blocks of ticks (times within each block). Expected: the platter's target after the last block.
    using Block = std::vector<PlatterFixture::Timed>;
    struct Case
    {
        const char* name;
        float sensitivity;
        int forwardValue, backValue;
        int blockLength;
        std::vector<Block> blocks;
        float expected;
    };
    const auto tick = [](int time, int value) { return PlatterFixture::Timed { time, cc(tickCC, value) }; };
    // A tick at sample 0 of each 135-sample block puts the ticks 135 samples apart, which is speed
    // 1.0 at mid sensitivity. The value scales that by its distance from the learnt one plus one:
    // 4 against 1 counts 4, and 124 against 127 counts 4 back. In the last case 62 is 3 from 60
    // upwards but 4 from 65 downwards, so 3.0 rather than -4.0 shows that forward wins.
    const std::vector<Case> cases {
        { "one tick per 135 samples at mid sensitivity",
          0.5f,
          1,
          127,
          135,
          { { tick(0, 1) }, { tick(0, 1) }, { tick(0, 1) } },
          1.0f },
        { "2 samples apart at full sensitivity (130) adds no event",
          1.0f,
          1,
          127,
          512,
          { { tick(100, 1), tick(102, 1) } },
          260.0f / 101.0f },
        { "a second tick on the same sample adds no event",
          1.0f,
          1,
          127,
          512,
          { { tick(100, 1), tick(100, 1) } },
          260.0f / 101.0f },
        { "value 4 on a forward tick learnt at 1 counts 4",
          0.5f,
          1,
          127,
          135,
          { { tick(0, 1) }, { tick(0, 1) }, { tick(0, 4) } },
          4.0f },
        { "value 124 on a back tick learnt at 127 counts 4 back",
          0.5f,
          1,
          127,
          135,
          { { tick(0, 127) }, { tick(0, 127) }, { tick(0, 124) } },
          -4.0f },
        { "a value both ticks could mean is forward",
          0.5f,
          60,
          65,
          135,
          { { tick(0, 60) }, { tick(0, 60) }, { tick(0, 62) } },
          3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlatterFixture f;
        f.map(P::tickForwardParam, cc(tickCC, c.forwardValue));
        f.map(P::tickBackParam, cc(tickCC, c.backValue));
        f.deckFixture.param(P::sensitivityParam).setValue(c.sensitivity);
        f.touch(true);
        for (const auto& block : c.blocks)
            f.process(block, c.blockLength);
        // The target is read instead of the array because a 135-sample block is shorter than a 5
        // ms glide (220 samples at 44.1 kHz, 240 at 48 kHz).
        EXPECT_NEAR(f.adaptor.rampTarget, c.expected, 2.0e-4f);
        for (const float v : f.adaptor.getFreqArray())
            ASSERT_TRUE(std::isfinite(v));
    }
}

// A tick sets its own parameter to 1 and the opposite one to 0. Going back first and then forward
// also checks that the second tick clears what the first one set.
TEST(PlatterVelocity, ATickShowsItsDirectionOnTheTickParameters)
{
    PlatterFixture f;
    f.map(P::tickForwardParam, cc(tickCC, 1));
    f.map(P::tickBackParam, cc(tickCC, 127));
    f.process({ { 10, cc(tickCC, 127) } }, 512);
    EXPECT_FALSE(f.adaptor.forward);
    EXPECT_EQ(f.deckFixture.param(P::tickBackParam).getValue(), 1.0f);
    EXPECT_EQ(f.deckFixture.param(P::tickForwardParam).getValue(), 0.0f);
    f.process({ { 10, cc(tickCC, 1) } }, 512);
    EXPECT_TRUE(f.adaptor.forward);
    EXPECT_EQ(f.deckFixture.param(P::tickForwardParam).getValue(), 1.0f);
    EXPECT_EQ(f.deckFixture.param(P::tickBackParam).getValue(), 0.0f);
}

TEST(PlatterVelocity, HeldStillFor50msItGlidesToRest)
{
    PlatterFixture f(48000.0, 540);
    f.map(P::tickForwardParam, cc(tickCC, 1));
    f.deckFixture.param(P::sensitivityParam).setValue(0.5f);
    f.touch(true);
    for (int b = 0; b < 4; ++b)
        f.process({ { 0, cc(tickCC, 1) }, { 135, cc(tickCC, 1) }, { 270, cc(tickCC, 1) }, { 405, cc(tickCC, 1) } },
                  540);
    ASSERT_NEAR(f.adaptor.rampTarget, 1.0f, 1.0e-4f);

    // Four empty blocks are less than 50 ms (2400 samples) after the last tick: the platter keeps turning.
    for (int b = 0; b < 4; ++b)
        f.process({}, 540);
    EXPECT_NEAR(f.adaptor.rampTarget, 1.0f, 1.0e-4f);
    // The last tick left 135 samples of its block, so the four empty blocks end 2295 samples after
    // it. The 2400 limit falls about 105 samples into the next block, and the 240-sample glide to
    // rest still ends inside that block.
    for (int b = 0; b < 2; ++b)
        f.process({}, 540);
    EXPECT_EQ(f.adaptor.rampTarget, 0.0f);
    EXPECT_FLOAT_EQ(f.adaptor.getFreqArray().getLast(), -f.deckFixture.deck->getBaseSpeed());
}

TEST(PlatterVelocity, LettingGoOfTouchNearTheMotorsSpeedEndsMidiScratching)
{
    PlatterFixture f(48000.0, 512);
    auto& deck = *f.deckFixture.deck;
    f.map(P::touchParam, juce::MidiMessage::noteOn(1, 60, 1.0f));
    f.adaptor.rampValue = f.adaptor.rampTarget = 1.0f; // the platter runs with the motor

    const auto runDeck = [&](const std::vector<PlatterFixture::Timed>& messages) {
        // This buffer refers to the fixture's own channels instead of copying them, so clearing it
        // clears the deck's input and the fixture must hold at least 2 channels of 512 samples.
        juce::AudioBuffer<float> block(f.deckFixture.buffer.getArrayOfWritePointers(), 2, 512);
        block.clear();
        auto midi = PlatterFixture::bufferOf(messages);
        f.deckFixture.manager.processBlock(block, midi);
    };
    // Let the motor reach its speed first.
    for (int b = 0; b < 200; ++b)
        runDeck({});
    runDeck({ { 0, juce::MidiMessage::noteOn(1, 60, 1.0f) } });
    EXPECT_TRUE(deck.isMidiScratching());
    EXPECT_EQ(deck.param(P::touchParam).getValue(), 1.0f);

    runDeck({ { 0, juce::MidiMessage::noteOff(1, 60) } });
    EXPECT_EQ(deck.param(P::touchParam).getValue(), 0.0f);
    // Scratching need not end in the block of the note-off, so the deck gets up to 20 more blocks,
    // about 213 ms, to hand over to the motor.
    for (int b = 0; b < 20 && deck.isMidiScratching(); ++b)
        runDeck({});
    EXPECT_FALSE(deck.isMidiScratching());
}

TEST(PlatterPosition, StepsOfTheCounterGiveTheSpeedAndOtherValuesOnlyMoveIt)
{
    PlatterFixture f;
    f.adaptor.platterMode = TurntableMidiAdaptor::genericPosition;
    // In this mode the controller learnt for touch carries the platter's position counter.
    f.map(P::touchParam, cc(20, 0));

    // From 125: 126, 127, 0, 1 are four steps forward, 100 samples apart.
    f.adaptor.lastPlatterValue = 125.0f;
    auto midi = PlatterFixture::bufferOf(
        { { 100, cc(20, 126) }, { 200, cc(20, 127) }, { 300, cc(20, 0) }, { 400, cc(20, 1) } });
    // Calling the mode's own step directly leaves its events in the list for inspection, which is
    // why the test clears them by hand before the second buffer.
    f.adaptor.process_GenericPosition(midi, 512);
    ASSERT_EQ(f.adaptor.events.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(f.adaptor.events[i].speed, 5.0f) << i;
    // The last step came at sample 400 of 512, and the 112 samples after it count towards the next
    // interval.
    EXPECT_FLOAT_EQ(f.adaptor.positionCarry, 112.0f);
    f.adaptor.events.clear();

    // Backwards, then a jump: 1 -> 0 is a step back; 10 -> 12 only stores 12.
    midi = PlatterFixture::bufferOf({ { 12, cc(20, 0) }, { 50, cc(20, 10) }, { 60, cc(20, 12) } });
    f.adaptor.process_GenericPosition(midi, 512);
    ASSERT_EQ(f.adaptor.events.size(), 1);
    // The step back at sample 12 is timed over 112 + 12 = 124 samples. The moves 0 -> 10 and 10 ->
    // 12 are larger than one step and add no event.
    EXPECT_FLOAT_EQ(f.adaptor.events[0].speed, -500.0f / 124.0f);
    EXPECT_EQ(f.adaptor.lastPlatterValue.load(), 12.0f);
}

TEST(PlatterPosition, OneStepPer500SamplesIsSpeedOneAndStepsOnOneSampleStayFinite)
{
    PlatterFixture f(48000.0, 500);
    f.adaptor.platterMode = TurntableMidiAdaptor::genericPosition;
    f.map(P::touchParam, cc(20, 0));

    // Two steps on the first sample of the first block: nothing to measure them by.
    f.process({ { 0, cc(20, 1) }, { 0, cc(20, 2) } }, 500);
    for (const float v : f.adaptor.getFreqArray())
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(f.adaptor.rampTarget, 0.0f);

    // One step at the start of each 500-sample block gives 500 / 500 = 1. The first of them is
    // timed from the pair above.
    for (int value = 3; value < 8; ++value)
        f.process({ { 0, cc(20, value) } }, 500);
    EXPECT_FLOAT_EQ(f.adaptor.rampTarget, 1.0f);
    EXPECT_TRUE(f.deckFixture.deck->isMidiScratching());
}

TEST(PlatterGlide, ASpeedIsReachedFiveMillisecondsAfterItsEvent)
{
    constexpr double rate = 44100.0;
    const int glide = static_cast<int>(std::floor(0.005 * rate)); // 220
    PlatterFixture f(rate, 512);
    f.map(P::tickForwardParam, cc(tickCC, 1));
    f.deckFixture.param(P::sensitivityParam).setValue(0.5f);
    f.touch(true);
    // The two short blocks only space the ticks 135 samples apart. The third tick opens a block
    // long enough to hold the whole glide and a stretch of steady speed after it.
    f.process({ { 0, cc(tickCC, 1) } }, 135);
    f.process({ { 0, cc(tickCC, 1) } }, 135);
    f.process({ { 0, cc(tickCC, 1) } }, 512);

    const float base = f.deckFixture.deck->getBaseSpeed();
    const auto& freq = f.adaptor.getFreqArray();
    ASSERT_EQ(freq.size(), 512);
    EXPECT_FLOAT_EQ(freq[glide - 1] + base, 1.0f) << "freqArray holds the speed minus the base speed";
    // One sample earlier the glide must still be on its way, so a ramp that is too short fails
    // here and one that is too long fails above.
    EXPECT_LT(freq[glide - 2] + base, 1.0f);
    EXPECT_FLOAT_EQ(freq[511] + base, 1.0f);
}

TEST(PlatterGlide, UntouchedWithFullFrictionItReturnsToTheMotor)
{
    constexpr double rate = 48000.0;
    PlatterFixture f(rate, 512);
    f.deckFixture.param(P::frictionParam).setValue(1.0f);
    f.process({}, 512);

    // The return event lands 1 ms into the block and carries the motor's speed, reached 5 ms later.
    const int at = static_cast<int>(rate / 1000.0), glide = static_cast<int>(std::floor(0.005 * rate));
    // With the event at sample 48 and a glide of 240 samples, index 47 is the last at rest and
    // index 287 the first at the motor's speed, where the difference from the base speed is 0.
    const auto& freq = f.adaptor.getFreqArray();
    const float base = f.deckFixture.deck->getBaseSpeed();
    ASSERT_EQ(base, 1.0f);
    EXPECT_FLOAT_EQ(freq[at - 1], -base) << "still at rest before the event";
    EXPECT_LT(freq[at + glide - 2], 0.0f);
    EXPECT_FLOAT_EQ(freq[at + glide - 1], 0.0f);
    EXPECT_FLOAT_EQ(f.adaptor.rampTarget, base);
}

TEST(PlatterGlide, ModeOneLeavesTheSpeedArrayAsItWas)
{
    PlatterFixture f;
    f.adaptor.platterMode = TurntableMidiAdaptor::noPlatter;
    // Seven marked values against a block of 512 make both a rewrite and a resize visible.
    f.adaptor.freqArray.clearQuick();
    for (int i = 0; i < 7; ++i)
        f.adaptor.freqArray.add(static_cast<float>(i));
    f.touch(true);
    f.process({ { 0, cc(tickCC, 1) } }, 512);
    ASSERT_EQ(f.adaptor.getFreqArray().size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(f.adaptor.getFreqArray()[i], static_cast<float>(i));
}

TEST(PlatterGlide, TheControlLowPassSmoothsAndMovingItsCutOffKeepsTheSpeed)
{
    PlatterFixture f(48000.0, 512);
    f.adaptor.useControl = true;
    f.adaptor.platterMode = TurntableMidiAdaptor::genericVelocity;
    f.deckFixture.param(P::frictionParam).setValue(1.0f);
    // 100 blocks are a little over a second, enough for the low-pass to settle after the glide
    // itself has ended.
    for (int b = 0; b < 100; ++b)
        f.process({}, 512);
    EXPECT_NEAR(f.adaptor.getFreqArray().getLast(), 0.0f, 1.0e-4f) << "settled on the motor";

    // A cut-off move on the message thread reaches the next block without pulling the speed away.
    f.adaptor.freq.setParamValue(40.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    f.process({}, 512);
    for (const float v : f.adaptor.getFreqArray())
        ASSERT_NEAR(v, 0.0f, 1.0e-4f);
}

// The release comes as the same controller at a value other than the learnt one. Scratching is not
// checked after it, since letting go ends the touch while the deck may go on scratching until the
// platter is back near the motor's speed.
TEST(PlatterVelocity, ATouchControllerLearntPressedIsReleasedByValueZero)
{
    PlatterFixture f;
    f.map(P::touchParam, cc(21, 127));
    f.process({ { 0, cc(21, 127) } }, 512);
    EXPECT_EQ(f.deckFixture.param(P::touchParam).getValue(), 1.0f);
    EXPECT_TRUE(f.deckFixture.deck->isMidiScratching());
    f.process({ { 0, cc(21, 0) } }, 512);
    EXPECT_EQ(f.deckFixture.param(P::touchParam).getValue(), 0.0f);
}
