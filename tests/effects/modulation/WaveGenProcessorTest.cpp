/*
 * Checks a low-frequency oscillator against phases and waveforms computed independently in the
 * tests. Parameters are set on the processor, a harness prepares and runs it, and the tests then
 * read its output buffer, phase increment, master and sync phases, queue or correction slots.
 * Phase and glides carry over from block to block, so the order of setting, preparing and
 * processing decides what is measured. Where the exact waveform matters, the test first waits for
 * the generator's grid.
 */
#include "effects/modulation/LfoTestSupport.h"
#include "support/EffectHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace LfoTestSupport;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Runs the message loop for a while so that updates posted to the message thread are delivered
// before the next check. It has to be called on that thread.
void pump(int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }
} // namespace

TEST(WaveGenProcessor, AQuarterMeasureAt120BpmRepeatsEveryHalfSecond)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (bool hostTempo : { true, false })
        {
            WaveGenProcessor lfo;
            EffectHarness harness(lfo);
            harness.getPlayHead().bpm = 120.0;
            // With false the play head withholds its tempo. The expected period stays the same, so
            // the oscillator's own fallback has to amount to 120 bpm too.
            harness.getPlayHead().reportsTempo = hostTempo;
            harness.prepare(rate, 512);
            // 1.4 s less the skipped 0.1 s leaves 1.3 s, room for at least two crossings 0.5 s
            // apart and so for at least one measured period.
            const auto y = harness.render((int) (1.4 * rate));
            const auto crossings = risingCrossings(y, (size_t) (0.1 * rate));
            ASSERT_GE(crossings.size(), 2u) << rate;
            for (size_t k = 1; k < crossings.size(); ++k)
                EXPECT_NEAR(crossings[k] - crossings[k - 1], 0.5 * rate, 1.0)
                    << rate << " Hz, host tempo " << hostTempo;
        }
}

TEST(WaveGenProcessor, RateFollowsTheUnitsAndIgnoresWhatItCannotUse)
{
    WaveGenProcessor lfo;
    EffectHarness harness(lfo);
    harness.prepare(48000.0, 512);
    // A quarter measure at 120 bpm lasts 0.5 s, which is 2 Hz, and 2 pi x 2 / 48000 is the 4 pi /
    // 48000 expected here.
    EXPECT_FLOAT_EQ(lfo.getCurrentIncrement(), (float) (4.0 * juce::MathConstants<double>::pi / 48000.0));

    auto& freq = lfo.getParameter(WaveGenProcessor::freqIndex);
    freq.setPitchQuant(MusicalScales::semis);
    ASSERT_EQ(freq.getUnits(), "semis");
    // Zero semitones is middle C, and twelve more double the frequency.
    for (const auto& [semis, hertz] : { std::pair { 0.0f, 261.63 }, std::pair { 12.0f, 523.25 } })
    {
        freq.setParamValue(semis);
        harness.processBlocks(8); // past the 50 ms glide
        EXPECT_NEAR(frequencyOf(lfo, 48000.0), hertz, 0.1) << semis;
    }

    // A value that is not a number never reaches the rate.
    const float before = lfo.getCurrentIncrement();
    // Both ways in are tried, the value in units and the plain parameter value. The exact
    // comparison below would also fail if the increment itself had become NaN, as NaN equals
    // nothing.
    freq.setParamValue(std::numeric_limits<float>::quiet_NaN());
    freq.setValue(std::numeric_limits<float>::quiet_NaN());
    harness.processBlocks(8);
    EXPECT_EQ(lfo.getCurrentIncrement(), before);
}

TEST(WaveGenProcessor, WithoutADeviceRateThePhaseStandsStill)
{
    WaveGenProcessor lfo;
    lfo.getParameter(WaveGenProcessor::phaseIndex).setParamValue(90.0f);
    EffectHarness harness(lfo);
    // The last argument is the device rate. At 0 no increment can be derived, so the master phase
    // must stay at exactly 0 while the 90 degree offset still holds the sine at its crest.
    harness.prepare(48000.0, 512, 0.0);
    harness.processBlocks(10);
    EXPECT_EQ(lfo.getMasterPhase(), 0.0);
    EXPECT_NEAR(lfo.getOutputBuffer().getSample(0, 511), 1.0f, 1.0e-3f); // value(offset) x amplitude
}

TEST(WaveGenProcessor, AmpBoundsTheWaveAndBothChannelsAgree)
{
    for (float amp : { 0.0f, 100.0f })
    {
        WaveGenProcessor lfo;
        lfo.getParameter(WaveGenProcessor::ampIndex).setParamValue(amp);
        // 100 blocks of 512 last a little over a second, about five cycles at 5 Hz, so the crest
        // is certain to be met.
        setHertz(lfo, 5.0f);
        EffectHarness harness(lfo);
        harness.prepare(48000.0, 512);
        float peak = 0.0f;
        harness.processBlocks(100, {}, [&](const juce::AudioBuffer<float>& b, int) {
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                ASSERT_EQ(b.getSample(0, i), b.getSample(1, i));
                // Silence at zero Amp is required to be exact, not just small.
                if (amp == 0.0f)
                {
                    ASSERT_EQ(b.getSample(0, i), 0.0f);
                }
            }
            peak = juce::jmax(peak, b.getMagnitude(0, 0, b.getNumSamples()));
        });
        EXPECT_NEAR(peak, amp / 100.0f, 1.0e-3f);
    }
}

TEST(WaveGenProcessor, EveryShapeTearAndRateStaysBounded)
{
    for (int type = 0; type <= 4; ++type)
    {
        WaveGenProcessor lfo;
        lfo.getGenerator()->setWaveType(type);
        // The wait follows the change of type so that the bounds are measured on the chosen wave's
        // grid.
        ASSERT_TRUE(waitForGrid(*lfo.getGenerator())) << type;
        EffectHarness harness(lfo);
        for (float tear : { 0.0f, 1.0f, 12.0f, 24.0f })
            for (float hertz : { 0.001f, 1.0f, 440.0f, 20000.0f })
                for (float tone : { 0.0f, 100.0f })
                {
                    lfo.getParameter(WaveGenProcessor::tearIndex).setParamValue(tear);
                    lfo.getParameter(WaveGenProcessor::toneIndex).setParamValue(tone);
                    setHertz(lfo, hertz);
                    // Preparing again for each combination gives every setting its own start, so
                    // one generator and its grid can serve all 32 combinations of a type.
                    harness.prepare(48000.0, 512);
                    float peak = 0.0f;
                    harness.processBlocks(40, {}, [&](const juce::AudioBuffer<float>&, int) {
                        peak = juce::jmax(peak, lfo.getOutputBuffer().getMagnitude(0, 0, 512));
                    });
                    // The limit of 1.25 leaves a quarter above full amplitude for overshoot.
                    EXPECT_LE(peak, 1.25f)
                        << "type " << type << ", Tear " << tear << ", " << hertz << " Hz, Tone " << tone;
                }
    }
}

TEST(WaveGenProcessor, APhaseChangeGlidesOverFiftyMilliseconds)
{
    WaveGenProcessor lfo;
    ASSERT_TRUE(waitForGrid(*lfo.getGenerator()));
    // At 0.001 Hz the phase moves about 1.3e-7 per sample, so nearly all movement seen below comes
    // from the glide.
    setHertz(lfo, 0.001f);
    EffectHarness harness(lfo);
    harness.prepare(48000.0, 500);
    harness.processBlocks(10);
    const auto start = (float) lfo.getMasterPhase();
    const float inc = lfo.getCurrentIncrement();

    lfo.getParameter(WaveGenProcessor::phaseIndex).setParamValue(90.0f);
    // 2400 samples, which is 4.8 blocks of 500. The six blocks therefore cover the whole glide and
    // the 600 samples after it.
    const int ramp = (int) std::floor(48000.0 * 0.05);
    // Starting from the last sample before the change lets the step check cover the block boundary
    // as well.
    float previous = lfo.getOutputBuffer().getSample(0, 499);
    for (int b = 0; b < 6; ++b)
    {
        harness.processBlock();
        const float* y = lfo.getOutputBuffer().getReadPointer(0);
        for (int i = 0; i < 500; ++i)
        {
            // Counted from 1 because the phase advances before a sample is written. At k = 1200
            // the offset is half of 90 degrees.
            const int k = b * 500 + i + 1;
            const float offset = halfPi * (float) juce::jmin(k, ramp) / (float) ramp;
            ASSERT_NEAR(y[i], std::sin(start + (float) k * inc + offset), 2.0e-4f) << k;
            // A sine never changes faster than its phase, so one step is at most pi/2 / 2400,
            // about 6.5e-4. The extra percent covers the oscillator's own slow movement.
            ASSERT_LE(std::abs(y[i] - previous), halfPi / (float) ramp * 1.01f) << k;
            previous = y[i];
        }
    }
}

TEST(WaveGenProcessor, ATransportStartAlignsBothPhasesInMeasuresOnly)
{
    for (bool measures : { true, false })
    {
        WaveGenProcessor lfo;
        if (! measures)
            setHertz(lfo, 2.0f);
        EffectHarness harness(lfo);
        auto& transport = harness.getPlayHead();
        // Stopped blocks come first so that the next block sees a change from stopped to playing.
        transport.playing = false;
        harness.prepare(48000.0, 512);
        harness.processBlocks(3);
        // Taken just before the start: in Hz the phase must simply run on from here by 512
        // increments, untouched by the transport.
        const double before = lfo.getMasterPhase();
        const double inc = (double) lfo.getCurrentIncrement();

        transport.playing = true;
        transport.timeInSamples = 60000; // 1.25 s
        harness.processBlock();
        const double expected = measures ? std::fmod(inc * 1.25 * twoPi + 512.0 * inc, twoPi)
                                         : std::fmod(before + 512.0 * inc, twoPi);
        EXPECT_NEAR(lfo.getMasterPhase(), expected, 1.0e-6) << measures;
        // The sync phase is wrapped before the comparison because it need not lie within one turn.
        EXPECT_NEAR(std::fmod(lfo.getSyncPhase(), twoPi), expected, 1.0e-6) << measures;
    }
}

TEST(WaveGenProcessor, TheQueueGetsOneNegatedSampleEveryMillisecond)
{
    WaveGenProcessor lfo;
    setHertz(lfo, 7.0f);
    EffectHarness harness(lfo);
    harness.prepare(48000.0, 512);
    // 48000 / 1000 = 48 samples to the millisecond.
    EXPECT_EQ(lfo.getQueueStep(), 48);
    auto queue = lfo.getOutputQueue();
    std::vector<float> drained(2048);
    // Empties the queue first, so the count below belongs to one block alone.
    queue->readFrom(drained.data(), queue->getNumReady());

    harness.processBlock();
    // The twelfth value would fall on sample 528, beyond this block.
    ASSERT_EQ(queue->getNumReady(), 11); // samples 0, 48, ..., 480
    std::vector<float> values(11);
    queue->readFrom(values.data(), 11);
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(values[(size_t) k], -lfo.getOutputBuffer().getSample(0, 48 * k)) << k;
}

TEST(WaveGenProcessor, HardSyncRestartsTheFasterWaveAtEveryMasterCycle)
{
    // 12 semitones give the ratio 2, where the faster wave ends a cycle just as the master does. 7
    // give about 1.498, so the restart cuts a cycle short and makes a real jump.
    for (float tear : { 12.0f, 7.0f })
    {
        WaveGenProcessor lfo;
        ASSERT_TRUE(waitForGrid(*lfo.getGenerator()));
        // Corrections would smooth the samples around a restart, and the bare sine expected below
        // would no longer match there.
        lfo.setBlepsEnabled(false);
        lfo.getParameter(WaveGenProcessor::tearIndex).setParamValue(tear);
        setHertz(lfo, 3.0f);
        EffectHarness harness(lfo);
        harness.prepare(48000.0, 480);
        const double inc = (double) lfo.getCurrentIncrement();
        const double ratio = std::exp2((double) tear / 12.0);
        // A second master phase is kept here, advanced before each sample as the oscillator does
        // it.
        double master = 0.0;
        int restarts = 0;
        for (int b = 0; b < 100; ++b) // a second: three master cycles
        {
            harness.processBlock();
            for (int i = 0; i < 480; ++i)
            {
                master += inc;
                if (master >= twoPi)
                {
                    // Subtracting a turn keeps the remainder, so a restart that falls between two
                    // samples retains its fraction. Resetting to 0 would drift from cycle to
                    // cycle.
                    master -= twoPi;
                    ++restarts;
                }
                const auto expected = (float) std::sin(ratio * master);
                ASSERT_NEAR(lfo.getOutputBuffer().getSample(0, i), expected, 2.0e-3f) << tear << ", sample " << i;
            }
        }
        // The third cycle ends right at the last sample, where rounding may leave it just short,
        // so two restarts suffice.
        EXPECT_GE(restarts, 2);
    }
}

TEST(WaveGenProcessor, WithoutTearTheCorrectionsChangeNothing)
{
    WaveGenProcessor plain, reference;
    reference.setBlepsEnabled(false);
    EffectHarness a(plain), b(reference);
    for (auto* lfo : { &plain, &reference })
    {
        // The falling saw jumps within its own cycle. Without Tear that must not count as a
        // restart, so both oscillators have to agree bit for bit.
        lfo->getGenerator()->setWaveType(WaveGenerator::fallingSaw);
        setHertz(*lfo, 440.0f);
        lfo->getParameter(WaveGenProcessor::toneIndex).setParamValue(100.0f);
    }
    a.prepare(48000.0, 512);
    b.prepare(48000.0, 512);
    for (int block = 0; block < 50; ++block)
    {
        a.processBlock();
        b.processBlock();
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(plain.getOutputBuffer().getSample(0, i), reference.getOutputBuffer().getSample(0, i));
    }
    // Idle slots show that no correction was started, rather than one that happened to add
    // nothing.
    EXPECT_TRUE(plain.getActiveBleps().getSlot(0).isIdle());
    EXPECT_TRUE(plain.getActiveBleps().getSlot(1).isIdle());
}

TEST(WaveGenProcessor, SyncCorrectionsOfTheRealTableSmoothTheJumps)
{
    // A square's full swing is the largest jump a restart can make; no step of the output may come near it.
    WaveGenProcessor lfo;
    lfo.getGenerator()->setWaveType(WaveGenerator::square);
    ASSERT_TRUE(waitForGrid(*lfo.getGenerator()));
    lfo.getParameter(WaveGenProcessor::tearIndex).setParamValue(12.0f);
    lfo.getParameter(WaveGenProcessor::toneIndex).setParamValue(100.0f);
    setHertz(lfo, 1.0f);
    EffectHarness harness(lfo);
    harness.prepare(48000.0, 512);
    const float jump = 2.0f;
    float previous = 0.0f, largest = 0.0f;
    bool corrected = false;
    // 250 blocks last about 2.7 s, so at 1 Hz the master restarts twice.
    harness.processBlocks(250, {}, [&](const juce::AudioBuffer<float>&, int block) {
        const float* y = lfo.getOutputBuffer().getReadPointer(0);
        for (int i = 0; i < 512; ++i)
        {
            // The first six blocks are left out of the maximum, yet the previous sample is still
            // tracked so that block 6 has a valid neighbour.
            if (block > 5)
                largest = juce::jmax(largest, std::abs(y[i] - previous));
            previous = y[i];
        }
        // The slot is looked at once per block, after the block has run. One sighting is enough to
        // show that the small steps are not due to a lack of corrections.
        corrected |= ! lfo.getActiveBleps().getSlot(0).isIdle();
    });
    EXPECT_TRUE(corrected);
    // A quarter of the full swing, so 0.5 between neighbouring samples.
    EXPECT_LE(largest, jump / 4.0f);
}

TEST(WaveGenProcessor, SceneKeepsTheGeneratorInItsOwnChildAndToneFollowsTearAndPitchOffset)
{
    WaveGenProcessor lfo;
    auto generator = lfo.getGenerator();
    // Depth 30 and the triangle both differ from the defaults 50 and sine, so the save and the
    // later reset can each be told apart from doing nothing.
    generator->setBlepOvertoneDepth(30.0f);
    generator->setWaveType(WaveGenerator::triangle);
    juce::ValueTree scene("scene");
    lfo.saveScene(scene);
    const auto child = scene.getChildWithName(WaveGenProcessor::sceneChildId);
    ASSERT_TRUE(child.isValid());
    EXPECT_EQ((int) child["waveType"], WaveGenerator::triangle);
    EXPECT_FLOAT_EQ((float) child["blepOvertoneDepth"], 30.0f);

    // A tree without the generator's child must reset it to defaults instead of leaving the last
    // settings in place.
    lfo.loadScene(juce::ValueTree("empty"));
    EXPECT_FLOAT_EQ(generator->getBlepOvertoneDepth(), 50.0f);
    EXPECT_EQ(generator->getWaveType(), WaveGenerator::sine);

    // Moving Pitch Offset twice keeps the tone at Tear plus the present offset.
    lfo.getParameter(WaveGenProcessor::tearIndex).setParamValue(12.0f);
    pump();
    for (float offset : { 3.0f, 5.0f })
    {
        lfo.getParameter(WaveGenProcessor::pitchOffsetIndex).setParamValue(offset);
        pump();
    }
    // 12 + 5 = 17. Adding each move on top of the last would give 12 + 3 + 5 = 20.
    EXPECT_FLOAT_EQ(generator->getToneOffset(), 17.0f);
}
