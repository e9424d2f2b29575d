/*
 * Checks how a deck's speed is made, from its parameters down to the value for each sample. Play,
 * semitones and friction drive a motor whose target moves once a block; fast-forward, rewind,
 * mouse and automation replace that target, while vinyl and platter input act on the result sample
 * by sample. The tests set parameters, run whole blocks through DeckFixture, then read the
 * smoother (target and current), the speed path or the history. The last test takes the control
 * filter alone.
 */
#include "turntable/deck/ControlFilter.h"
#include "turntable/deck/DeckFixture.h"
#include "turntable/platter/TurntableMidiAdaptor.h"
#include "turntable/timecode/TimecodeCarrier.h"
#include "turntable/vinyl/VinylAdaptor.h"

#include <gtest/gtest.h>

using P = Turntable::Param;

TEST(TurntableSpeed, BaseSpeedFollowsPlayAndPlaySpeedInSemitones)
{
    DeckFixture f;
    struct Case
    {
        float play, semis, expected;
    };
    // Base speed is play times 2^(semitones / 12): 12 semitones double it, -12 halve it, and with
    // play at 0 the semitones no longer matter.
    for (const auto& c : { Case { 1.0f, 12.0f, 2.0f }, Case { 1.0f, -12.0f, 0.5f }, Case { 1.0f, 0.0f, 1.0f },
                           Case { 0.0f, 12.0f, 0.0f } })
    {
        f.param(P::playParam).setParamValue(c.play);
        f.param(P::playSpeedParam).setParamValue(c.semis);
        EXPECT_FLOAT_EQ(f.deck->getBaseSpeed(), c.expected) << c.play << ", " << c.semis;
    }
}

TEST(TurntableSpeed, TheMotorApproachesBaseByFrictionPerBlockAndStopsOnceAStepIsTiny)
{
    DeckFixture f;
    ASSERT_EQ(f.deck->getSpeedSmoother().target, 0.0f) << "a new deck is at rest";
    // The model of the motor: each block covers half of what is left (friction 0.5), unless that
    // step is under 0.001. After n blocks the speed is 1 - 1/2^n; the ninth step is 1/512, about
    // 0.00195, and is taken, while the tenth would be 1/1024, about 0.00098, so blocks 9 to 11
    // leave the target where it is.
    float expected = 0.0f;
    for (int block = 0; block < 12; ++block)
    {
        f.run();
        if (std::abs((1.0f - expected) * 0.5f) >= 0.001f)
            expected += (1.0f - expected) * 0.5f;
        ASSERT_FLOAT_EQ(f.deck->getSpeedSmoother().target, expected) << block;
    }
    EXPECT_FLOAT_EQ(f.deck->getSpeedSmoother().target, 0.998046875f) << "1 - 1/512, short of base";

    // Out of sync, a resync jumps the ramp to exactly 1 at once.
    f.param(P::playSpeedParam).setParamValue(1.0f);
    f.param(P::playSpeedParam).setParamValue(0.0f);
    f.deck->resync();
    EXPECT_EQ(f.deck->getSpeedSmoother().current, 1.0f);
    EXPECT_EQ(f.deck->getSpeedSmoother().target, 1.0f);
    EXPECT_EQ(f.deck->getSpeedSmoother().samplesLeft, 0);
}

TEST(TurntableSpeed, OverridesOfTheMotor)
{
    DeckFixture f;
    f.param(P::ffParam).setParamValue(1.0f);
    f.param(P::rewParam).setParamValue(1.0f);
    f.run();
    EXPECT_EQ(f.deck->getSpeedSmoother().target, 4.0f) << "fast-forward wins over rewind";
    f.param(P::ffParam).setParamValue(0.0f);
    f.run();
    EXPECT_EQ(f.deck->getSpeedSmoother().target, -4.0f);
    f.param(P::rewParam).setParamValue(0.0f);

    // A disabled deck slows by a tenth of the friction per block and drops sync (once the platter has
    // moved it off the host's bar, which would otherwise give sync straight back).
    f.deck->resync();
    f.run(3);
    f.param(P::syncParam).setParamValue(1.0f);
    f.run();
    ASSERT_EQ(f.param(P::syncParam).getParamValue(), 1.0f);
    const float friction = f.param(P::frictionParam).getParamValue();
    // Read before the block runs, because the slowdown starts from the current speed and not from
    // the last target. From a speed of 1 with friction 0.5, one block gives 1 - 0.1 * 0.5 = 0.95.
    const float before = f.deck->getSpeedSmoother().current;
    f.deck->getEnabledParam().setParamValue(0.0f);
    f.run();
    EXPECT_FLOAT_EQ(f.deck->getSpeedSmoother().target, before - before * 0.1f * friction);
    EXPECT_EQ(f.param(P::syncParam).getParamValue(), 0.0f);
}

TEST(TurntableSpeed, MouseScratchingFollowsTouchSensitivityAndTheMouseFactor)
{
    DeckFixture f;
    f.deck->setMouseScratching(true);
    EXPECT_EQ(f.param(P::touchParam).getParamValue(), 1.0f);
    f.deck->setMouseScratch(2.0f);
    f.run();
    EXPECT_FLOAT_EQ(f.deck->getSpeedSmoother().target, 1.0f) << "2 x 100 / 200 x base 1";

    // With the touch gone but mouse scratching still on, the deck is held at 0 and isn't handed
    // back to the motor, which would head for 1.
    f.param(P::touchParam).setParamValue(0.0f);
    f.run();
    EXPECT_EQ(f.deck->getSpeedSmoother().target, 0.0f);

    f.deck->setMouseScratching(false);
    EXPECT_EQ(f.param(P::touchParam).getParamValue(), 0.0f);
}

TEST(TurntableSpeed, AutomationModeFollowsScratchThroughRampAndFilterAndIgnoresTheInputs)
{
    DeckFixture f;
    // Both inputs are armed so that a leak would show: a vinyl decoder on silence would pull the
    // speed towards 0, and the platter would add 3 to it, while the scratch parameter asks for -2.
    f.deck->getVinylAdaptor().setType(TimecodeReader::serato);
    f.deck->setMidiScratching(true);
    f.deck->setAutomationMode(true);
    f.param(P::scratchParam).setParamValue(-2.0f);
    f.deck->getVinylAdaptor().setChannel(0); // decoding the silent input: a stopping record
    f.deck->getMidiAdaptor().platterMode = TurntableMidiAdaptor::noPlatter; // keeps the offset set here
    f.deck->getMidiAdaptor().freqArray.clearQuick();
    // One offset per sample of the block, since a list of another length would be passed over
    // anyway and prove nothing here.
    for (int i = 0; i < f.blockSize; ++i)
        f.deck->getMidiAdaptor().freqArray.add(3.0f);
    f.run();
    EXPECT_EQ(f.deck->getSpeedSmoother().target, -2.0f);
    const auto& path = f.deck->getSpeedPath();
    EXPECT_LT(path[0], 0.0f);
    EXPECT_GT(path[0], -0.01f) << "the 25 Hz low-pass smooths the step";
    // 40 blocks are about 0.43 s, long enough for the 25 Hz low-pass to reach its end value within
    // the tolerance.
    f.run(40);
    EXPECT_NEAR(f.deck->getSpeedPath()[f.blockSize - 1], -2.0f, 1.0e-3f) << "neither input moved it";
    EXPECT_EQ(f.param(P::scratchParam).getParamValue(), -2.0f) << "nothing is written back";
}

TEST(TurntableSpeed, OutsideAutomationTheLastSpeedIsWrittenToScratch)
{
    DeckFixture f;
    f.param(P::ffParam).setParamValue(1.0f);
    f.run(30);
    EXPECT_NEAR(f.param(P::scratchParam).getParamValue(), 4.0f, 1.0e-3f);
    // An exact comparison: the parameter takes the last speed itself, behind ramp and filter, not
    // the motor's target of 4.
    EXPECT_EQ(f.param(P::scratchParam).getParamValue(), f.deck->getLastSpeed());
}

TEST(TurntableSpeed, HistoryTakesOneValueEvery32SamplesAndNothingFromShortBlocks)
{
    DeckFixture f;
    const int historyBefore = f.deck->getSpeedHistory().size();
    const int queuedBefore = f.deck->getSpeedQueue().getNumReady();
    f.run(1, 31);
    EXPECT_EQ(f.deck->getSpeedHistory().size(), historyBefore);
    EXPECT_EQ(f.deck->getSpeedQueue().getNumReady(), queuedBefore);

    // 100 samples hold three full stretches of 32. The 31 samples of the block before are not
    // carried over, or 131 samples would have given four values.
    f.run(1, 100);
    EXPECT_EQ(f.deck->getSpeedHistory().size(), historyBefore + 3);
    EXPECT_EQ(f.deck->getSpeedQueue().getNumReady(), queuedBefore + 3);

    // 100 blocks bring 1600 values, 16 each; the size stops at the capacity and the oldest values
    // make room. The newest entry is the path at sample 480, where the block's last stretch of 32
    // begins.
    f.run(100);
    EXPECT_EQ(f.deck->getSpeedHistory().size(), SpeedHistory::capacity);
    EXPECT_EQ(f.deck->getSpeedHistory().get(SpeedHistory::capacity - 1), f.deck->getSpeedPath()[f.blockSize - 32]);
}

// Two decks under the same controls: deck 0 gets an input, deck 1 shows what the speed would be without.
TEST(TurntableSpeed, VinylSpeedsMultiplyAndPlatterOffsetsAddWhenTheirLengthsFit)
{
    enum class Vinyl
    {
        none,
        decoding,
        switchedOff,
        noFormat
    };
    struct Case
    {
        const char* what;
        Vinyl vinyl;
        // How many offsets are queued for the measured block; only a count equal to the block size
        // may take effect.
        int length;
        bool midiScratching;
        // What the case expects to be added to the speed, not what is queued: 0.25 is queued in
        // every case.
        float offset;
    };
    const Case cases[] = {
        { "vinyl at half speed", Vinyl::decoding, 512, false, 0.0f },
        { "vinyl switched off: the motor", Vinyl::switchedOff, 512, false, 0.0f },
        { "vinyl without a format", Vinyl::noFormat, 512, false, 0.0f },
        { "platter offset while MIDI scratching", Vinyl::none, 512, true, 0.25f },
        { "platter offset without MIDI scratching", Vinyl::none, 512, false, 0.0f },
        { "platter offset of another length", Vinyl::none, 100, true, 0.0f },
    };
    for (const auto& c : cases)
    {
        DeckFixture f(48000.0, 512, 2);
        // Deck 0 runs first on the block itself; deck 1 gets deck 0's output, which carries no carrier.
        auto* fed = f.manager.getTurntable(0);
        auto* plain = f.manager.getTurntable(1);
        TimecodeCarrier carrier;
        carrier.sampleRate = f.sampleRate;
        carrier.setSpeed(TimecodeReader::msPinky, 0.5);
        // The carrier is captured by reference, so it has to live as long as blocks are run; it
        // keeps rendering where the last block ended.
        f.input = [&carrier](juce::AudioBuffer<float>& block) { carrier.render(block); };

        auto& vinyl = fed->getVinylAdaptor();
        vinyl.setChannel(0);
        // With no type set the adaptor has nothing to decode by, so its factor must stay 1
        // although it is enabled and the carrier is on its channel.
        if (c.vinyl != Vinyl::none && c.vinyl != Vinyl::noFormat)
            vinyl.setType(TimecodeReader::msPinky);
        vinyl.setEnabled(c.vinyl != Vinyl::switchedOff);
        // The platters leave their offsets as set here.
        fed->getMidiAdaptor().platterMode = TurntableMidiAdaptor::noPlatter;
        plain->getMidiAdaptor().platterMode = TurntableMidiAdaptor::noPlatter;
        f.run(60); // past the input node's fade-in and the decoder's settling
        // Queued after the settling blocks, so that the offsets meet just the one block that is
        // measured.
        for (int i = 0; i < c.length; ++i)
            fed->getMidiAdaptor().freqArray.add(0.25f);
        if (c.midiScratching)
        {
            // Touching the platter also touches deck 1, so that both motors keep running alike.
            fed->setMidiScratching(true);
            plain->setMidiScratching(true);
        }
        f.run();

        const auto& decoded = vinyl.getFreqArray();
        for (int i = 0; i < f.blockSize; ++i)
        {
            // While vinyl is decoding, the factor is about 0.5, so a motor near 1 gives a path
            // near 0.5; in the other cases deck 0 must match deck 1, plus the offset.
            const float factor = c.vinyl == Vinyl::decoding ? decoded[i] : 1.0f;
            ASSERT_FLOAT_EQ(fed->getSpeedPath()[i], plain->getSpeedPath()[i] * factor + c.offset)
                << c.what << " at " << i;
        }
        if (c.vinyl == Vinyl::decoding)
        {
            // Without this a decoder stuck at 1 would pass the product check above.
            EXPECT_NEAR(decoded.getLast(), 0.5f, 1.0e-3f);
        }
    }
}

TEST(ControlFilter, AConstantSpeedSettlesToItselfAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        ControlFilter filter;
        filter.setLowPass(rate, 25.0, 0.35355338);
        // The length follows the rate, so each filter gets the same time to settle, not the same
        // number of samples.
        std::vector<float> block(static_cast<size_t>(rate), 1.0f); // one second
        filter.process(block.data(), static_cast<int>(block.size()));
        EXPECT_NEAR(block.back(), 1.0f, 1.0e-6f) << rate;

        // A non-finite speed resets the state rather than staying in it.
        float bad[2] = { NAN, 1.0f };
        // The filter feeds its own output back, so a NAN kept in its state would spoil each later
        // sample. The 1 behind it and the next call both run on the reset state.
        filter.process(bad, 2);
        float next = 1.0f;
        filter.process(&next, 1);
        EXPECT_TRUE(std::isfinite(next)) << rate;
    }
}
