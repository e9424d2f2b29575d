// The two-tap delay: its parameters, echo times and levels, feedback, time changes, pan, frozen taps, the gap
// rule and lines shorter than a measure.
#include "effects/delay/DelayRig.h"

#include "modulation/sources/AutoMod.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using P = DelayProcessor;
// Feeds the two-tap delay known signals and compares the output, sample by sample or by level,
// with sums worked out from tempo, gain, feedback and pan. The usual order is to build a DelayRig,
// switch the tap filters off so that an echo stays a single sample, set parameters, settle, and
// then send an impulse. Settling comes after the settings so that fades do not blur the levels.
// Index 0 of a response is then the impulse itself, and at 120 bpm in 4/4 a measure lasts two
// seconds. Tests on steady tones or noise feed their own blocks instead.
constexpr float centrePan = 0.70794578f; // -3 dB
} // namespace

TEST(Delay, ANewDelayStartsAsDescribed)
{
    // Declared before the effect, so it is constructed first and destroyed last.
    const TemporaryMakerFolders folders;
    std::unique_ptr<InternalPlugin> made(InternalPlugin::CreatePluginInstance(P::typeNumber));
    auto* d = dynamic_cast<P*>(made.get());
    ASSERT_NE(d, nullptr) << "factory type 4 builds the real effect";
    EXPECT_EQ(d->getName(), "Delay");
    EXPECT_EQ(d->getPluginDescription().uniqueId, 4);
    EXPECT_DOUBLE_EQ(d->getTailLengthSeconds(), 10.0);
    // Three common parameters and nine for each of the two taps: 3 + 2 * 9 = 21.
    ASSERT_EQ(d->getNumParams(), 21);

    const char* hostNames[] = { "intPlugEnabled", "Wet", "Dry" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d->getMidiParam(i)->getIdentifier().toString(), hostNames[i]);
    // Identifiers and shown names differ: "Gain1" is the tap's level and is shown as "Mix 1",
    // while the shown "Gain 1" belongs to "FilterGain1". The identifier is the word without spaces
    // plus the tap number counted from 1.
    const char* tapWords[] = { "Gain",  "Feedback", "Time",        "Offset",      "Pan",
                               "Sweep", "Res",      "Filter Gain", "Filter Shape" };
    const char* shownWords[] = { "Mix", "Feedback", "Time", "Offset", "Pan", "Freq", "Res", "Gain", "Shape" };
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < P::paramsPerTap; ++k)
        {
            auto& p = *d->getMidiParam(P::tapParam(t, k));
            const juce::String n(t + 1);
            EXPECT_EQ(p.getIdentifier().toString(), juce::String(tapWords[k]).removeCharacters(" ") + n);
            EXPECT_EQ(p.getName(), juce::String(shownWords[k]) + " " + n);
        }

    struct Expect
    {
        int index;
        float value;
    };
    const Expect values[] = { { P::wetIndex, 0.0f },
                              { P::dryIndex, 0.0f },
                              { P::tapParam(0, P::gainOffset), -10.0f },
                              { P::tapParam(0, P::feedbackOffset), 0.5f },
                              { P::tapParam(0, P::timeOffset), 0.5f },
                              { P::tapParam(1, P::timeOffset), 0.25f },
                              { P::tapParam(0, P::offsetOffset), 0.0f },
                              { P::tapParam(0, P::panOffset), 0.0f },
                              { P::tapParam(0, P::sweepOffset), 3000.0f },
                              { P::tapParam(1, P::sweepOffset), 18000.0f },
                              { P::tapParam(0, P::resOffset), 0.5f } };
    for (const auto& e : values)
        EXPECT_NEAR(d->getMidiParam(e.index)->getParamValue(), e.value, 1e-3f) << e.index;
    EXPECT_EQ(d->getMidiParam(P::tapParam(0, P::timeOffset))->getUnits(), "meas");
    // The default is a number apart from the starting value: the wet level starts at 0 dB, yet its
    // default reads 0.7.
    EXPECT_NEAR(d->getMidiParam(P::wetIndex)->getDefaultValue(), 0.7f, 1e-6f);

    for (int t = 0; t < 2; ++t)
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(d->getTapFilter(t).filter.getFilterType(), (int) BP);
        auto source = d->getSweepSource(t);
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(source->isLocked);
        ASSERT_EQ(source->getNumLinks(), 1) << "one link, at the sweep's own depth";
        EXPECT_FLOAT_EQ(source->getLink(0).depth, 0.5f);
        // Compares the objects themselves, so a source linked to the other tap's sweep would fail
        // even with equal values.
        EXPECT_EQ(source->getLink(0).getValueObject(), d->getMidiParam(P::tapParam(t, P::sweepOffset))->getParam());
    }
    EXPECT_NE(d->getSweepSource(0), d->getSweepSource(1));
}

TEST(Delay, MillisecondsFollowTheUnits)
{
    // Half a measure of four beats is two beats, and a beat lasts 500 ms at 120 bpm. The next case
    // shows that a beat count of 0 is treated as 4.
    EXPECT_DOUBLE_EQ(P::toMilliseconds(0.5, "meas", 120.0, 4), 1000.0);
    EXPECT_DOUBLE_EQ(P::toMilliseconds(0.5, "meas", 120.0, 0), 1000.0);
    // Three beats of 60000 / 90 = 666.7 ms each.
    EXPECT_DOUBLE_EQ(P::toMilliseconds(1.0, "meas", 90.0, 3), 2000.0);
    // A rate becomes its period, 1000 / 4 = 250 ms. Zero and negative rates have no usable period
    // and give 0.
    EXPECT_DOUBLE_EQ(P::toMilliseconds(4.0, "Hz", 120.0, 4), 250.0);
    EXPECT_DOUBLE_EQ(P::toMilliseconds(0.0, "Hz", 120.0, 4), 0.0);
    EXPECT_DOUBLE_EQ(P::toMilliseconds(-2.0, "Hz", 120.0, 4), 0.0);
    EXPECT_DOUBLE_EQ(P::toMilliseconds(0.25, "sec", 120.0, 4), 250.0);
    EXPECT_DOUBLE_EQ(P::toMilliseconds(12.0, "ms", 120.0, 4), 12.0);
}

class DelayEchoTimes : public ::testing::TestWithParam<double>
{};

TEST_P(DelayEchoTimes, DefaultTapsEchoAtAHalfAndAWholeSecondAndRepeat)
{
    // 120 bpm in 4/4: tap 2 a quarter measure (0.5 s), tap 1 half a measure (1 s), both at 0.5 % feedback.
    const double rate = GetParam();
    DelayRig rig(rate, 512);
    rig.filtersOff();
    rig.settle();
    // 2.2 seconds, rounded up to whole blocks, so that the last echo checked, at two seconds, lies
    // inside the response.
    const auto y = rig.impulseResponse((int) std::ceil(2.2 * rate / 512)).left;

    // The wet level starts at 0 dB, so only the tap's -10 dB and the centre pan shape an echo.
    const float g = dbToGain(-10.0f) * centrePan;
    const size_t half = (size_t) (0.5 * rate), whole = (size_t) rate;
    const auto at = [&](size_t expected) { return peakIndex(y, expected - 8, expected + 9); };
    EXPECT_NEAR((double) at(half), (double) half, 1.0);
    EXPECT_NEAR(y[half], g, 1e-5f);
    EXPECT_NEAR((double) at(whole), (double) whole, 1.0);
    EXPECT_NEAR(y[whole], g + g * 0.005f, 1e-5f) << "tap 1's echo and tap 2's first repeat";
    // Tap 2 sounds here for the fourth time, at 0.5, 1, 1.5 and 2 s, so three passes through its
    // feedback leave g * 0.005^3 on top of tap 1's repeat.
    EXPECT_NEAR(y[2 * whole], g * 0.005f + g * 0.005f * 0.005f * 0.005f, 1e-6f) << "tap 1's first repeat";
    // At 1.5 s only tap 2 sounds, after two passes through its feedback.
    EXPECT_NEAR(y[half + whole], g * 0.005f * 0.005f, 1e-7f);
    // The search starts at 8 because the dry path, at 0 dB, puts the impulse itself at sample 0.
    EXPECT_LT(largestIn(y, 8, half - 8), 1e-6f) << "nothing before the first echo";
}

// With blocks of 512 the half-second echo falls inside a block at each of these rates, for example
// 24000 / 512 = 46.875 at 48 kHz.
INSTANTIATE_TEST_SUITE_P(Rates, DelayEchoTimes, ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0));

TEST(Delay, WithTheTapFiltersOnTheEchoComesWithinTheirGroupDelay)
{
    DelayRig rig(48000.0, 512);
    rig.setTap(0, P::gainOffset, -80.0f);
    rig.settle();
    const auto y = rig.impulseResponse(60).left;
    const size_t half = 24000;
    // The response holds 60 * 512 = 30720 samples, enough for a search that ends at 26000.
    const auto peak = peakIndex(y, half - 100, half + 2000);
    EXPECT_GE(peak, half);
    EXPECT_LT(peak, half + 480) << "a band-pass at 18 kHz answers within 10 ms";
    EXPECT_LT(largestIn(y, 8, half - 8), 1e-4f);
}

TEST(Delay, EchoLevelIsWetTwiceTimesTapGainAtTheCentrePan)
{
    DelayRig rig(48000.0, 480);
    rig.filtersOff();
    rig.set(P::wetIndex, -6.0f);
    rig.set(P::dryIndex, -80.0f);
    rig.setTap(0, P::gainOffset, -80.0f);
    rig.setTap(1, P::gainOffset, -10.0f);
    rig.setTap(1, P::feedbackOffset, 0.0f);
    rig.settle();
    const auto y = rig.impulseResponse(60).left;
    // The wet gain counts twice: -6 - 6 - 10 - 3 = -25 dB. Counted once it would give -19 dB, far
    // outside the 0.2 dB allowed.
    const float expected = dbToGain(-6.0f) * dbToGain(-6.0f) * dbToGain(-10.0f) * centrePan;
    EXPECT_NEAR(Meters::toDb(y[24000]) - Meters::toDb(expected), 0.0, 0.2);
}

TEST(Delay, FeedbackRepeatsDecayByItsShareAndStayBounded)
{
    DelayRig rig(48000.0, 480);
    rig.filtersOff();
    rig.setTap(0, P::feedbackOffset, 0.0f);
    rig.setTap(1, P::feedbackOffset, 97.0f);
    rig.settle();
    const auto y = rig.impulseResponse(1000).left; // 10 s
    // Tap 2's repeats every half second; tap 1 sounds once, at 1 s, and is left out.
    for (int k = 3; k < 19; ++k)
        EXPECT_NEAR(y[(size_t) (k + 1) * 24000] / y[(size_t) k * 24000], 0.97f, 0.005f) << k;

    // At no feedback each tap sounds once.
    DelayRig once(48000.0, 480);
    once.filtersOff();
    once.setTap(0, P::feedbackOffset, 0.0f);
    once.setTap(1, P::feedbackOffset, 0.0f);
    once.settle();
    const auto z = once.impulseResponse(300).left;
    EXPECT_GT(std::abs(z[24000]), 0.1f);
    EXPECT_GT(std::abs(z[48000]), 0.1f);
    // Exactly zero, not merely small: with the filters off and no feedback, nothing may be written
    // back. largestIn leaves out its end, so the echo at 48000 is not part of the range.
    EXPECT_EQ(largestIn(z, 24001, 48000), 0.0f);
    EXPECT_EQ(largestIn(z, 48001, z.size()), 0.0f);
}

TEST(Delay, NoiseAtFullFeedbackStaysBoundedForAMinute)
{
    DelayRig rig(48000.0, 512);
    // The tap filters stay on here, so the bound covers the feedback with the filters in use.
    for (int t = 0; t < 2; ++t)
        rig.setTap(t, P::feedbackOffset, 97.0f);
    juce::AudioBuffer<float> in(2, 512);
    float largest = 0.0f;
    for (int b = 0; b < (int) (60.0 * 48000 / 512); ++b)
    {
        Signals::whiteNoise(in, b, 0.25f);
        const auto y = rig.run(&in);
        largest = std::max(largest, largestIn(y, 0, y.size()));
    }
    EXPECT_LT(largest, 20.0f);
    // Keeps a silent output from passing the upper bound.
    EXPECT_GT(largest, 0.1f);
}

TEST(Delay, ATimeChangeCrossfadesOverOneBlockAndAnOffsetChangeJumps)
{
    // A steady tone through tap 1 alone; its time then halves, and later its offset moves.
    constexpr int block = 480;
    DelayRig rig(48000.0, block);
    rig.filtersOff();
    rig.set(P::dryIndex, -80.0f);
    rig.setTap(0, P::gainOffset, 0.0f);
    rig.setTap(0, P::feedbackOffset, 0.0f);
    rig.setTap(1, P::gainOffset, -80.0f);
    // Half a second is 100.5 periods: the old and the new reading are in opposite phase, so the fade
    // passes through silence, the hardest case for a step.
    const auto tone = Signals::sine(201.0, 48000.0, 48000 * 4);
    // Position in the tone of the next block. It grows with y and nothing is settled or trimmed
    // first, so y[i] is the output for input tone[i]; the comparisons below rely on that.
    size_t written = 0;
    std::vector<float> y;
    juce::AudioBuffer<float> in(2, block);
    const auto runFor = [&](int blocks) {
        for (int b = 0; b < blocks; ++b, written += block)
        {
            // The left input alone: the taps sum both channels.
            in.clear();
            in.copyFrom(0, 0, tone.data() + written, block);
            const auto out = rig.run(&in);
            y.insert(y.end(), out.begin(), out.end());
        }
    };
    runFor(150); // 1.5 s: the 1 s echo has been steady for half a second
    // The reference step comes from blocks 110 to 149, from 1.1 s on, when the echo that began at
    // 1 s is steady. The sample before the range is passed along, so a step at its first sample
    // counts too.
    const float steadyStep = Meters::maxStep(y.data() + 110 * block, 40 * block, y[110 * block - 1]);
    rig.setTap(0, P::timeOffset, 0.25f);
    // Two blocks: the first holds the crossfade, the second only the new reading.
    runFor(2);
    const size_t change = 150 * block;
    EXPECT_LE(Meters::maxStep(y.data() + change, block, y[change - 1]), steadyStep * 1.05f);

    // From the next block on it is the tone half a second late, at the tap's level (tap 2 adds -80 dB).
    const float g = centrePan;
    // A quarter measure is 24000 samples. The undelayed tone[i] term allows for the dry path,
    // which is set to -80 dB, or 0.0001.
    for (size_t i = change + block; i < change + 2 * block; ++i)
        ASSERT_NEAR(y[i], g * tone[i - 24000] + dbToGain(-80.0f) * tone[i], 2e-3f) << i;
    // During the change block both readings sound, the old one fading out.
    const size_t mid = change + block / 2;
    // Halfway through the fade both readings weigh 0.5: the new one 24000 samples late, the old
    // one 48000.
    EXPECT_NEAR(y[mid], g * 0.5f * (tone[mid - 24000] + tone[mid - 48000]) + dbToGain(-80.0f) * tone[mid], 3e-3f);

    // An offset jumps at the block boundary.
    rig.setTap(0, P::offsetOffset, 0.125f); // a quarter second more
    runFor(1);
    const size_t jump = change + 2 * block;
    // The reading is now 24000 + 12000 = 36000 samples late. The comparison starts at the block's
    // first sample, so even a short fade would fail it.
    for (size_t i = jump; i < jump + block; ++i)
        ASSERT_NEAR(y[i], g * tone[i - 36000] + dbToGain(-80.0f) * tone[i], 2e-3f) << i;
}

TEST(Delay, ATimeBelowOneBlockGivesOneBlock)
{
    // A sixty-fourth of a measure is 1378 samples at 44.1 kHz; the block is 2048.
    DelayRig rig(44100.0, 2048);
    rig.filtersOff();
    rig.setTap(0, P::gainOffset, -80.0f);
    rig.setTap(1, P::timeOffset, 0.015625f);
    rig.settle();
    const auto y = rig.impulseResponse(4).left;
    // The search skips the dry impulse at 0. The repeat at 4096 is also in range but far weaker at
    // 0.5 % feedback, so the peak is the first echo.
    EXPECT_EQ(peakIndex(y, 8, y.size()), 2048u);
    EXPECT_DOUBLE_EQ(rig.delay.getTap(1).delayTime, 2048.0);
}

TEST(Delay, PanLawSetsTheSides)
{
    struct Case
    {
        float pan, leftDb, rightDb;
    };
    for (const auto& c : { Case { -100.0f, 0.0f, -24.0f }, Case { 0.0f, -3.0f, -3.0f }, Case { 100.0f, -24.0f, 0.0f } })
    {
        SCOPED_TRACE(c.pan);
        DelayRig rig(48000.0, 480);
        rig.filtersOff();
        rig.setTap(0, P::gainOffset, -80.0f);
        // With tap and wet at 0 dB, the echo of a unit impulse is the pan gain itself. A full pan
        // leaves the far side at -24 dB, not silent.
        rig.setTap(1, P::gainOffset, 0.0f);
        rig.setTap(1, P::panOffset, c.pan);
        rig.settle();
        const auto y = rig.impulseResponse(60);
        EXPECT_NEAR(Meters::toDb(y.left[24000]), c.leftDb, 0.1);
        EXPECT_NEAR(Meters::toDb(y.right[24000]), c.rightDb, 0.1);
    }
}

TEST(Delay, ATapBelowTheLevelFloorFreezesAndKeepsItsContent)
{
    // Wet -40 dB with the tap at -80 dB: 1e-6, below the floor. Tap 2's echo is due 0.5 s after the impulse;
    // frozen from 0.2 s for a second, it comes 0.3 s after it thaws.
    DelayRig rig(48000.0, 480);
    rig.filtersOff();
    rig.setTap(0, P::gainOffset, -80.0f);
    rig.setTap(1, P::gainOffset, -10.0f);
    rig.settle();
    auto y = rig.impulseResponse(20).left; // 0.2 s
    rig.set(P::wetIndex, -40.0f);
    rig.setTap(1, P::gainOffset, -80.0f);
    // Read after the levels drop but before the next block runs, so the first block below the
    // floor must already leave the position alone.
    const auto held = rig.delay.getTap(1).writePosition;
    for (int b = 0; b < 100; ++b)
    {
        const auto out = rig.run();
        y.insert(y.end(), out.begin(), out.end());
    }
    EXPECT_EQ(rig.delay.getTap(1).writePosition, held);
    rig.set(P::wetIndex, 0.0f);
    rig.setTap(1, P::gainOffset, -10.0f);
    for (int b = 0; b < 60; ++b)
    {
        const auto out = rig.run();
        y.insert(y.end(), out.begin(), out.end());
    }
    EXPECT_LT(largestIn(y, 8, 120 * 480), 1e-4f) << "nothing from the frozen tap";
    // The impulse had waited 9600 of its 24000 samples when the tap froze, so 14400 remain from
    // the thaw at sample 57600, and the echo comes at 72000.
    EXPECT_EQ(peakIndex(y, 120 * 480, y.size()), (size_t) (120 * 480 + 14400));
    EXPECT_NEAR(y[120 * 480 + 14400], dbToGain(-10.0f) * centrePan, 1e-4f);
}

TEST(Delay, AGapOfMoreThanHalfASecondEmptiesTheLinesInRealTimeOnly)
{
    struct Case
    {
        double gapMs;
        bool offline, echoes;
    };
    for (const auto& c : { Case { 600.0, false, false }, Case { 500.0, false, true }, Case { 600.0, true, true } })
    {
        SCOPED_TRACE(c.gapMs);
        SCOPED_TRACE(c.offline);
        DelayRig rig(48000.0, 480);
        rig.filtersOff();
        rig.delay.setNonRealtime(c.offline);
        rig.settle();
        auto y = rig.impulseResponse(10).left;
        // run adds one block's time itself, so that is taken off here: for 600 ms, 590 are added
        // now and 10 by run. A gap of exactly 500 ms must keep the lines.
        rig.nowMs += c.gapMs - rig.msPerBlock;
        for (int b = 0; b < 50; ++b)
        {
            const auto out = rig.run();
            y.insert(y.end(), out.begin(), out.end());
        }
        // Only the clock jumped, not the audio, so a surviving echo is still due at sample 24000.
        // Its level is about 0.22, well above the threshold.
        EXPECT_EQ(std::abs(y[24000]) > 0.1f, c.echoes);
    }
}

TEST(Delay, AMeasureLongerThanTheLineStaysInsideIt)
{
    // At 20 bpm one measure lasts 12 s, longer than the 10 s line; with an offset of a measure on top.
    DelayRig rig(48000.0, 512);
    // Set before the first block, so no block runs at another tempo.
    rig.harness.getPlayHead().bpm = 20.0;
    for (int t = 0; t < 2; ++t)
    {
        rig.setTap(t, P::timeOffset, 1.0f);
        rig.setTap(t, P::offsetOffset, 1.0f);
        rig.setTap(t, P::feedbackOffset, 97.0f);
    }
    juce::AudioBuffer<float> in(2, 512);
    // 2000 * 512 = 1024000 samples, so the write position passes the end of the 480000-sample line
    // twice.
    for (int b = 0; b < 2000; ++b)
    {
        Signals::whiteNoise(in, b, 0.25f);
        rig.run(&in);
    }
    const auto size = rig.delay.getTap(0).delayBuffer.getNumSamples();
    EXPECT_EQ(size, 480000);
    for (int t = 0; t < 2; ++t)
    {
        // Time and offset ask for 24 s together, or 1152000 samples. Their sum must stay a full
        // block short of the line's length.
        EXPECT_LE(rig.delay.getTap(t).delayTime + rig.delay.getTap(t).offset, (double) (size - 512));
        EXPECT_GE(rig.delay.getTap(t).writePosition, 0);
        EXPECT_LT(rig.delay.getTap(t).writePosition, size);
    }
}

TEST(Delay, NoBlockAllocatesAcrossTimeChangesAndStaysClean)
{
    // The harness counts every block's allocations, the first ones after each preparation included; the
    // sweeps run as they do in a slot.
    DelayRig rig(48000.0, 512, true);
    juce::AudioBuffer<float> in(2, 512);
    juce::MidiBuffer notes;
    const float times[] = { 0.25f, 0.125f, 1.0f, 0.0625f, 0.5f };
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1)
            rig.harness.prepare(96000.0, 256);
        for (int b = 0; b < 400; ++b)
        {
            // A change each 20 blocks alternates the taps and steps through five times. Two and
            // five share no factor, so after ten changes each tap has had all five, and a pass
            // makes twenty.
            if (b % 20 == 0)
                rig.setTap(b / 20 % 2, P::timeOffset, times[b / 20 % 5]);
            if (b == 200)
                rig.setTap(0, P::feedbackOffset, 90.0f);
            // The last 100 blocks are silent, so the lines ring out on feedback alone.
            Signals::whiteNoise(in, b, b < 300 ? 0.25f : 0.0f);
            rig.run(&in);
        }
    }
    EXPECT_EQ(rig.harness.getBlocksRun(), 800);
}

TEST(Delay, ParametersMovedFromAnotherThreadLeaveTheBlocksCleanAndAllocationFree)
{
    DelayRig rig(44100.0, 256, true);
    std::atomic<bool> done { false };
    // Holds references to the rig and the flag, so it must be joined before either goes. Nothing
    // up to the join may leave the test early, since destroying a joinable std::thread ends the
    // program.
    std::thread mover([&] {
        juce::Random random(11);
        while (! done)
        {
            for (auto* p : rig.delay.getParamArray())
                p->setValue(random.nextFloat());
            std::this_thread::yield();
        }
    });
    juce::AudioBuffer<float> in(2, 256);
    for (int b = 0; b < 600; ++b)
    {
        Signals::whiteNoise(in, b, 0.25f);
        rig.run(&in);
    }
    // Must come before the join, or the mover would loop for good and the join never return.
    done = true;
    mover.join();
    // Delivers messages still queued by the moves while the rig exists.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(rig.harness.getBlocksRun(), 600);
}

TEST(Delay, ATapFilterOfAnotherCharacterRenamesOnlyItsOwnTapsFilterParameters)
{
    const TemporaryMakerFolders folders;
    P d;
    auto& tapFilter = d.getTapFilter(0);
    // Lets pending messages through first, so that the name read next is the settled one.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    const auto before = d.getMidiParam(P::tapParam(0, P::sweepOffset))->getName();
    const int other = characterRenamingTapOnesSweep(before);
    ASSERT_GE(other, 0) << "some character names its first parameter differently";
    tapFilter.setTopology(other);
    const auto expected = CreativeFilter::getParamMetaForType(0, other, BP).name + " 1";
    // The new name arrives through the message loop, not within setTopology, so this polls in
    // turns of 5 ms and gives up after 100.
    for (int turn = 0; turn < 100 && d.getMidiParam(P::tapParam(0, P::sweepOffset))->getName() != expected; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_EQ(d.getMidiParam(P::tapParam(0, P::sweepOffset))->getName(), expected);
    EXPECT_EQ(d.getMidiParam(P::tapParam(1, P::sweepOffset))->getName(),
              d.getTapFilter(1).filter.getParamMeta(0).name + " 2")
        << "tap 2 keeps its own filter's name";
    EXPECT_EQ(d.getMidiParam(P::tapParam(0, P::sweepOffset))->getIdentifier().toString(), "Sweep1")
        << "the learn name stays";
}

TEST(Delay, AFilteredEchoCarriesTheTapFiltersGainOnTop)
{
    // Tap 2 alone, its band-pass at 1 kHz, on a steady 1 kHz tone on the left; the filter's own gain on that
    // tone comes from a filter effect set up the same way and run by itself.
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    const auto tone = Signals::sine(1000.0, rate, (int) (1.5 * rate), 0.25);
    const auto leftTone = [&tone](juce::AudioBuffer<float>& b, int index) {
        // Clears both channels, then copies the part of the tone that belongs to this block index
        // to the left.
        b.clear();
        b.copyFrom(0, 0, tone.data() + index * b.getNumSamples(), b.getNumSamples());
    };

    DelayRig rig(rate, block);
    rig.set(P::wetIndex, -6.0f);
    // The dry path carries the same 1 kHz, so at its starting 0 dB it would drown the echo being
    // measured.
    rig.set(P::dryIndex, -80.0f);
    rig.setTap(0, P::gainOffset, -80.0f);
    rig.setTap(1, P::gainOffset, -10.0f);
    // Repeats of a steady tone would add to the measured level.
    rig.setTap(1, P::feedbackOffset, 0.0f);
    rig.setTap(1, P::sweepOffset, 1000.0f);
    auto y = rig.harness.render((int) tone.size(), leftTone);

    SwerlinProcessor reference;
    reference.setFilterType(BP);
    auto& tapFilter = rig.delay.getTapFilter(1);
    // Copied after the delay has rendered, so the reference takes the values the tap filter ended
    // up with.
    for (int i = SwerlinProcessor::freqIndex; i <= SwerlinProcessor::slopeIndex; ++i)
        reference.getMidiParam(i)->setParamValue(tapFilter.getMidiParam(i)->getParamValue());
    EffectHarness alone(reference);
    alone.prepare(rate, block);
    auto filtered = alone.render((int) tone.size(), leftTone);

    // The last half second of each: the echo of the tone and the filtered tone, both steady.
    const auto tail = [](std::vector<float>& v) { return std::vector<float>(v.end() - 24000, v.end()); };
    const double filterGain = Meters::toneAmplitude(tail(filtered), 1000.0, rate, 0.1) / 0.25;
    const double echo = Meters::toneAmplitude(tail(y), 1000.0, rate, 0.1) / 0.25;
    const double expected = (double) (dbToGain(-6.0f) * dbToGain(-6.0f) * dbToGain(-10.0f) * centrePan) * filterGain;
    // Rules out a match between two nearly silent signals.
    EXPECT_GT(filterGain, 0.1);
    EXPECT_NEAR(Meters::toDb(echo) - Meters::toDb(expected), 0.0, 0.2);
}

TEST(Delay, AFractionalDelayReadsTheWholeSampleAtOrBeyondIt)
{
    // At 123 bpm a quarter measure is 21512.195 samples at 44.1 kHz: the echo sounds 21513 samples late.
    DelayRig rig(44100.0, 512);
    rig.filtersOff();
    rig.harness.getPlayHead().bpm = 123.0;
    rig.setTap(0, P::gainOffset, -80.0f);
    rig.settle();
    const auto y = rig.impulseResponse(50).left;
    // Rounding to the nearest sample, or cutting off the fraction, would give 21512.
    EXPECT_EQ(peakIndex(y, 8, y.size()), 21513u);
}
