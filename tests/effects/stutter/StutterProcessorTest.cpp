/*
 * Plays noise, sines and steady levels into a looping effect and reads its grain positions, loop
 * period, pitch, edges and loudness back from the output. Most tests first fill a measure of
 * recording, then request a grain start and measure what is rendered; without the filling the loop
 * would repeat silence. The numbers rest on 120 bpm at 44.1 kHz, where a measure is 88200 samples
 * and the default window an eighth of it, 11025. The last test changes the tempo and follows the
 * switch to new buffers.
 */
#include "effects/stutter/StutterRig.h"

#include "support/MessagePump.h"
#include "support/Meters.h"

#include "effects/BuiltInEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using P = StutterProcessor;

TEST(StutterGeometry, DefaultsFollowTheMeasureAndRequestsSnapToTheWindowGrid)
{
    // The effect has to be obtainable through its type number alone; the smart pointer takes over
    // the created instance.
    std::unique_ptr<InternalPlugin> made(InternalPlugin::CreatePluginInstance(P::typeNumber));
    ASSERT_NE(dynamic_cast<StutterProcessor*>(made.get()), nullptr);

    StutterRig rig;
    rig.harness.processBlock();
    EXPECT_EQ(rig.stutter.getMeasureLength(), 88200);
    EXPECT_EQ(rig.stutter.getRecordLength(), 88200);
    EXPECT_EQ(rig.stutter.getGrainLengthInSamples(), 11026);
    EXPECT_DOUBLE_EQ(rig.stutter.getWinLength(), 11025.0);

    // 44100 is exactly four windows of 11025, so the request is already on the grid and shows as
    // 50 % of the measure.
    rig.requestStart(44100.0);
    EXPECT_EQ(rig.stutter.getGrainStart(), 44100);
    EXPECT_NEAR(rig.param(P::grainPositionIndex).getParamValue(), 50.0f, 1e-3f);

    struct Case
    {
        double request;
        int start;
    };
    const double w = 11025.0;
    // A request moves up to the next grid line only past about 0.8 of a window: 0.81 beyond 22050
    // gives 33075, 0.79 falls back to 22050. The last one rounds up to 8 x 11025 = 88200, the end
    // of the measure, and wraps to 0.
    const Case cases[] = { { 22050.0 + 0.81 * w, 33075 }, { 22050.0 + 0.79 * w, 22050 }, { 77175.0 + 0.81 * w, 0 } };
    for (const auto& c : cases)
    {
        rig.requestStart(c.request);
        EXPECT_EQ(rig.stutter.getGrainStart(), c.start) << c.request;
    }
}

TEST(StutterGeometry, SwitchingOnInLiveModeStartsAGrainAtTheWritePosition)
{
    StutterRig rig;
    rig.stutter.getLiveParam().setParamValue(1.0f);
    rig.param(P::enabledIndex).setParamValue(0.0f);
    // Recorded while the effect is off: the write position has to advance then too, or there would
    // be nothing to start from.
    rig.noise(40000);
    // Read before switching on, because the next block moves the write position further.
    const int written = rig.stutter.getWritePosition();
    rig.param(P::enabledIndex).setParamValue(1.0f);
    rig.harness.processBlock();
    EXPECT_EQ(rig.stutter.getGrainStart(), GrainTiming::snapToWindow(written, 11025.0, StutterRig::measure));
    // Pins the number besides the formula: a position a little past 40000 is about 3.6 windows in,
    // which snaps down to 3 x 11025.
    EXPECT_EQ(rig.stutter.getGrainStart(), 33075);
}

// Noise reveals the period, since it matches itself only after a full loop, and a sine reveals the
// pitch. At +12 semitones the sine must double from 441 to 882 Hz while the loop still repeats
// about once in 11025 samples.
TEST(StutterGeometry, TheLoopRepeatsOnceAGrainAndGrainFreqRaisesThePitchNotThePeriod)
{
    struct Case
    {
        float semis;
        int period;
    };
    for (const auto& c : { Case { 0.0f, 11026 }, Case { 12.0f, 11025 } })
    {
        SCOPED_TRACE(c.semis);
        {
            StutterRig rig;
            rig.param(P::grainFreqIndex).setParamValue(c.semis);
            rig.noise(StutterRig::measure);
            rig.requestStart(44100.0);
            const auto y = rig.renderNoise(4 * 11026);
            EXPECT_NEAR(bestLag(y, 10000, 12000, 2048), c.period, 1);
            // The stretch read from the recording grows with the playback rate: at +12 semitones
            // twice as much material goes into a grain of the same duration.
            EXPECT_NEAR(rig.stutter.getAbsGrainLength(),
                        rig.stutter.getRelGrainLength() * std::exp2((double) c.semis / 12.0), 1e-6);
        }
        {
            StutterRig rig;
            rig.param(P::grainFreqIndex).setParamValue(c.semis);
            rig.renderSine(StutterRig::measure, 441.0);
            rig.requestStart(44100.0);
            const auto y = rig.renderSine(3 * 11026, 441.0);
            const auto [hz, binWidth] = Meters::dominantFrequency(y, StutterRig::rate);
            EXPECT_NEAR(hz, 441.0 * std::exp2((double) c.semis / 12.0), binWidth);
        }
    }
}

// Each pass has to start one window further on or back, modulo the measure: 77175 + 11025 = 88200
// wraps to 0, and 0 - 11025 wraps to 77175.
TEST(StutterGeometry, MoveWalksOneGrainPerPassAndWrapsAtTheMeasure)
{
    for (float move : { 1.0f, -1.0f })
    {
        SCOPED_TRACE(move);
        StutterRig rig;
        rig.param(P::grainMoveIndex).setParamValue(move);
        ASSERT_EQ(rig.param(P::grainMoveIndex).getParamValue(), move);
        // Records a start only when it differs from the one before, so the list holds moves and
        // not blocks.
        std::vector<int> starts { rig.stutter.getGrainStart() };
        for (int b = 0; b < 10 * 11026 / StutterRig::block; ++b)
        {
            rig.harness.processBlock();
            if (rig.stutter.getGrainStart() != starts.back())
                starts.push_back(rig.stutter.getGrainStart());
        }
        // Nine entries are the first start plus eight moves, a full circle of the eight windows in
        // a measure, so position 0 must have been visited.
        ASSERT_GE(starts.size(), 9u);
        for (size_t k = 1; k < starts.size(); ++k)
            EXPECT_EQ(starts[k], GrainTiming::wrap(starts[k - 1] + (move > 0 ? 11025 : -11025), 88200)) << k;
        EXPECT_TRUE(std::find(starts.begin() + 1, starts.end(), 0) != starts.end()) << "never wrapped";
    }
}

TEST(StutterFades, EdgesRampOverTheFadeLengthAndNoStepOutgrowsTheSignal)
{
    // DC shows each edge's ramp: the samples from a seam's silence up to the full level.
    struct Case
    {
        float fadePercent;
        int ramp;
    };
    for (const auto& c : { Case { 0.0f, 44 }, Case { 100.0f, 5513 } }) // 1 ms, and half the grain
    {
        SCOPED_TRACE(c.fadePercent);
        StutterRig rig;
        rig.param(P::fadeLengthIndex).setParamValue(c.fadePercent);
        const auto dc = [](juce::AudioBuffer<float>& b, int) {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill(b.getWritePointer(ch), 0.5f, b.getNumSamples());
        };
        rig.harness.render(StutterRig::measure, dc);
        rig.requestStart(44100.0);
        rig.harness.render(4096, dc); // the old grain's tail is gone
        const auto y = rig.harness.render(2 * 11026, dc);
        // The lowest sample within one grain length marks the seam. Two grains are rendered so
        // that the whole ramp after it still lies in the data.
        const auto seam = std::min_element(y.begin(), y.begin() + 11026) - y.begin();
        int ramp = 0;
        // Counts up to 99.9 % of the level, since rounding may keep the last samples just below
        // it. The expected counts are shortened in the same way: 0.999 x 5513 rounds up to 5508.
        while (seam + ramp < (long) y.size() && y[(size_t) (seam + ramp)] < 0.5f * 0.999f)
            ++ramp;
        EXPECT_NEAR(ramp, std::ceil(0.999 * c.ramp), 1);
    }

    // A sine through seams and a jump to another grain: no sample step beyond twice the sine's own steepest.
    StutterRig rig;
    const double hz = 441.0;
    rig.renderSine(StutterRig::measure, hz);
    // The steepest step of a sine of amplitude 0.5 is 0.5 x 2 pi x 441 / 44100, about 0.031 from
    // one sample to the next.
    const float slope = 0.5f * (float) (juce::MathConstants<double>::twoPi * hz / StutterRig::rate);
    rig.requestStart(44100.0);
    // Whole blocks, so that each run goes on from the last sample of the one before.
    const int blocks = 3 * 11026 / StutterRig::block + 1, samples = blocks * StutterRig::block;
    const auto y = rig.renderSine(samples, hz);
    // Skips the first 4096 samples after the requested start and passes the sample before them, so
    // that the first step is measured as well.
    EXPECT_LE(Meters::maxStep(y.data() + 4096, (int) y.size() - 4096, y[4095]), 2.0f * slope);
    // A jump to another grain crossfades: two grains overlap for a moment, and nothing clicks.
    rig.param(P::grainPositionIndex).setParamValue(25.0f);
    const auto after = rig.renderSine(samples, hz);
    EXPECT_LE(Meters::maxStep(after.data(), (int) after.size(), y.back()), 3.0f * slope);
    // Switched off the loop fades out; switched on again it enters at its grain's faded start.
    rig.param(P::enabledIndex).setParamValue(0.0f);
    auto offOn = rig.renderSine(samples, hz);
    rig.param(P::enabledIndex).setParamValue(1.0f);
    const auto on = rig.renderSine(samples, hz);
    // Joins both runs so that the step across the moment of switching on is measured too.
    offOn.insert(offOn.end(), on.begin(), on.end());
    EXPECT_LE(Meters::maxStep(offOn.data(), (int) offOn.size(), after.back()), 2.0f * slope);
}

TEST(StutterDynamics, TheLoopIsMatchedToTheInputWithinItsBounds)
{
    {
        // The first grain is cut from a recording still silent.
        StutterRig rig;
        rig.stutter.dynamicsEnabled = true;
        rig.noise(8192, 0.1f * std::sqrt(3.0f));
        EXPECT_FLOAT_EQ(rig.stutter.getDynamicsTarget(), 8.0f);
    }
    {
        StutterRig rig;
        rig.stutter.dynamicsEnabled = true;
        rig.noise(StutterRig::measure, 1.0f);
        rig.requestStart(44100.0);
        const auto y = rig.renderNoise(8192, 0.05f);
        EXPECT_FLOAT_EQ(rig.stutter.getDynamicsTarget(), 0.125f);
        EXPECT_LT(Meters::peakDb(y, 4096), 0.0);
    }
    {
        StutterRig rig;
        rig.stutter.dynamicsEnabled = true;
        rig.harness.processBlocks(20);
        EXPECT_FLOAT_EQ(rig.stutter.getDynamicsTarget(), 1.0f);
    }
}

// Each case pushes one setting to an extreme before anything is recorded, then jumps between three
// positions. The output only has to stay bounded; how it sounds is not judged.
TEST(StutterExtremes, TinyWindowsFastRatesAndSwitchingOffStayBounded)
{
    struct Case
    {
        const char* name;
        // An assertion failing inside one of these functions leaves that function alone, and the
        // loop below still renders.
        std::function<void(StutterRig&)> set;
    };
    const Case cases[] = {
        { "window 0.01 ms",
          [](StutterRig& r) {
              auto& w = r.param(P::grainWindowIndex);
              w.setBeatQuant(BeatQuantizations::none);
              ASSERT_EQ(w.getUnits(), "ms");
              // 0.01 ms is about 0.44 samples at 44.1 kHz, so the requested window is shorter than
              // a single sample.
              w.setParamValue(0.01f);
          } },
        { "length 0.01 ms",
          [](StutterRig& r) {
              auto& l = r.param(P::grainLengthIndex);
              l.setBeatQuant(BeatQuantizations::none);
              l.setParamValue(0.01f);
          } },
        { "200 %",
          [](StutterRig& r) {
              auto& f = r.param(P::grainFreqIndex);
              f.setPitchQuant(MusicalScales::none);
              ASSERT_EQ(f.getUnits(), "%");
              f.setParamValue(200.0f);
          } },
        { "+24 semis on half a measure",
          [](StutterRig& r) {
              // 24 semitones are four times the rate, so half a measure of playing would read two
              // measures of material, more than the recording holds.
              r.param(P::grainFreqIndex).setParamValue(24.0f);
              r.param(P::grainLengthIndex).setParamValue(0.5f);
          } },
        { "moves of -4 measures", [](StutterRig& r) { r.param(P::grainMoveIndex).setParamValue(-4.0f); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StutterRig rig;
        c.set(rig);
        rig.noise(StutterRig::measure);
        rig.stutter.dynamicsEnabled = true;
        for (float position : { 10.0f, 60.0f, 90.0f })
        {
            rig.param(P::grainPositionIndex).setParamValue(position);
            const auto y = rig.renderNoise(20000);
            // 24 dB is a factor of about 16. The dynamics gain alone may reach 8, or 18 dB, so
            // this limit catches runaway levels and not mere loudness.
            EXPECT_LT(Meters::peakDb(y, 0), 24.0);
        }
    }
}

TEST(StutterExtremes, SwitchedOffItPassesTheDryPathAndTheFadingTail)
{
    StutterRig rig(false);
    rig.noise(StutterRig::measure);
    rig.requestStart(44100.0);
    rig.noise(11026);

    rig.param(P::enabledIndex).setParamValue(0.0f);
    const auto added = rig.addedToDry(40);
    // The blocks that cover 60 ms: 2646 samples, divided by the block size and rounded up by the
    // extra one. From there on nothing may be left on top of the dry signal.
    const int tailBlocks = (int) (0.06 * StutterRig::rate) / StutterRig::block + 1;
    EXPECT_GT(added.front(), 0.01f) << "the loop playing when switched off fades out";
    EXPECT_LT(*std::max_element(added.begin(), added.end()), 1.0f);
    EXPECT_LT(*std::max_element(added.begin() + tailBlocks, added.end()), 1e-6f);
}

TEST(StutterMeasure, ATempoChangeBringsNewBuffersWithoutAllocatingOnTheAudioThread)
{
    // Every block the harness runs is checked for allocations and for clean samples.
    StutterRig rig(false);
    rig.noise(StutterRig::measure);
    rig.requestStart(44100.0);
    rig.noise(11026);

    // At 90 bpm a measure of four beats lasts 2.667 s, or 117600 samples, so the buffers made for
    // 88200 no longer fit.
    rig.harness.getPlayHead().bpm = 90.0;
    const auto added = rig.addedToDry(16);
    EXPECT_GT(added.front(), 0.01f) << "the loop fades out rather than stopping dead";
    EXPECT_LT(added.back(), 1e-6f) << "until the new buffers are in, the dry path alone";
    EXPECT_EQ(rig.stutter.getMeasureLength(), 117600);
    EXPECT_EQ(rig.stutter.getRecordLength(), 88200) << "no buffer is built on the audio thread";

    // The new buffers are made while messages are pumped, outside the audio blocks. Once they
    // wait, one more block has to run before the lengths change.
    ASSERT_TRUE(pumpMessagesUntil([&] { return rig.stutter.hasBuffersWaiting(); }, 20000));
    rig.noise(StutterRig::block);
    EXPECT_EQ(rig.stutter.getRecordLength(), 117600);
    EXPECT_EQ(rig.stutter.getGrainLengthInSamples(), 14701);

    // Fills the new recording over a whole measure first. The window is now 14700, and a request
    // at 59976 is 4.08 windows in, so it snaps down to 58800.
    rig.noise(117600);
    rig.requestStart(0.51 * 117600.0);
    EXPECT_EQ(rig.stutter.getGrainStart(), 58800);
    const auto y = rig.renderNoise(3 * 14701);
    EXPECT_GT(Meters::peakDb(y, 4096), -20.0) << "the new grain sounds";

    // Noise, then silence: with each pass cut afresh from the silent recording, the output dies to zeros.
    rig.param(P::grainMoveIndex).setParamValue(1.0f);
    // Three measures of silence overwrite the recording completely, and the move makes each pass
    // cut a new grain from it, so the last block has to be exactly zero.
    rig.harness.processBlocks(3 * 117600 / StutterRig::block);
    EXPECT_EQ(Meters::peak(rig.harness.getBuffer()), 0.0f);
}
