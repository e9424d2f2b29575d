/*
 * Drives WaveGenMod one block at a time and checks its rate, phase, level and saved settings. A
 * test sets parameters, takes a ModState from makeState and passes both to run, which returns the
 * block's samples. The running phase and sampleCounter live in that state and not in the LFO, so
 * calling run again with the same state continues the wave, and a new state starts it afresh.
 * Tempo, bar length and song position come from setTransport, whose values stay on the shared play
 * head until they are set again.
 */
#include "modulation/sources/WaveGenMod.h"

#include "modulation/sources/ModSourceTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// A fatal assertion returns from the function it stands in, so this helper has to be void, and a
// failure here ends the helper but not the test that called it.
void useMeasures(WaveGenMod& lfo, float measures)
{
    lfo.getFreqParam().setBeatQuant(BeatQuantizations::straight);
    lfo.getFreqParam().setUnits("meas");
    lfo.getFreqParam().setParamValue(measures);
    ASSERT_EQ(lfo.getFreqParam().getUnits(), "meas");
    ASSERT_FLOAT_EQ(lfo.getFreqParam().getParamValue(), measures);
}
} // namespace

using WaveGenModTest = ModSourceTest;

TEST_F(WaveGenModTest, MeasureLengthFollowsTempoAndBarLength)
{
    struct Case
    {
        double bpm;
        int numerator;
        double hz;
    };
    // At 120 bpm a beat lasts 0.5 s, so a measure of four lasts 2 s (0.5 Hz) and one of three 1.5
    // s (2/3 Hz); at 90 bpm four beats take 2.667 s (0.375 Hz). A tempo of 0 has to give the same
    // rate as 120.
    for (const auto& c :
         { Case { 120.0, 4, 0.5 }, Case { 0.0, 4, 0.5 }, Case { 120.0, 3, 2.0 / 3.0 }, Case { 90.0, 4, 0.375 } })
    {
        WaveGenMod lfo;
        useMeasures(lfo, 1.0f);
        setTransport(c.bpm, c.numerator, 0.0);
        // The measure count passes through the parameter's float position: within a millionth, far below
        // what any display of the rate shows.
        EXPECT_NEAR(lfo.getCycleFrequency(ModTransport::read(shared->getPlayHead(), 44100.0f)), c.hz, 1e-6 * c.hz)
            << c.bpm << " " << c.numerator;
    }

    // With its units left alone the parameter reads in Hz, so the 90 bpm that the last case left
    // on the play head must not change the 3 Hz.
    WaveGenMod free;
    free.getFreqParam().setParamValue(3.0f);
    EXPECT_NEAR(free.getCycleFrequency(ModTransport::read(shared->getPlayHead(), 44100.0f)), 3.0, 1e-6);
}

TEST_F(WaveGenModTest, SyncDerivesTheBlockStartPhaseFromTheSongPosition)
{
    WaveGenMod lfo;
    lfo.getAmpParam().setParamValue(100.0f);
    lfo.getSyncParam().updateValue(1.0f, true, 0.0);
    setTransport(120.0, 4, 3.0); // 1 Hz at 2 beats per second: 1.5 cycles

    auto state = makeState();
    state->phase = 1.234f; // whatever the state held
    const auto out = run(lfo, *state, 64);
    EXPECT_NEAR(out[0], 0.0f, 2e-3f) << "sine at pi";
    EXPECT_LT(out[10], out[0]) << "falling after pi";
    // The block starts at pi, not at the 1.234 put into the state, and 64 samples of 1 Hz add
    // about 0.0091, so the state must end near 3.1507.
    const double expected = std::fmod(pi + 64.0 * 2.0 * pi / 44100.0, 2.0 * pi);
    EXPECT_NEAR(state->phase, expected, 1e-5);
}

TEST_F(WaveGenModTest, FreeRunningPhaseContinuesAcrossBlocksAndTriggers)
{
    WaveGenMod lfo;
    lfo.getFreqParam().setParamValue(7.0f);
    auto whole = makeState();
    const auto reference = run(lfo, *whole, 1024);

    auto split = makeState();
    auto first = run(lfo, *split, 512);
    // A restart here would show: 512 samples of 7 Hz bring the phase to about 0.51, and the second
    // half would begin again at 0 instead.
    lfo.trigger(split, true);
    const auto second = run(lfo, *split, 512);
    first.insert(first.end(), second.begin(), second.end());
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR(first[i], reference[i], 1e-5f) << i;
    // Both halves are counted, so the trigger leaves the counter alone too.
    EXPECT_EQ(split->sampleCounter, 1024u);
}

TEST_F(WaveGenModTest, AtNoAmplitudeTheOutputIsZeroAndThePhaseRunsOn)
{
    // Two LFOs, one silenced for a while: once raised again it plays exactly what the other plays.
    WaveGenMod heard, silenced;
    for (auto* lfo : { &heard, &silenced })
        lfo->getFreqParam().setParamValue(7.0f);
    heard.getAmpParam().setParamValue(80.0f);
    silenced.getAmpParam().setParamValue(0.0f);
    auto heardState = makeState(), silencedState = makeState();
    for (int block = 0; block < 3; ++block)
    {
        run(heard, *heardState, 300);
        const auto quiet = run(silenced, *silencedState, 300);
        ASSERT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](float v) { return v == 0.0f; })) << block;
    }
    // Exact equality is fair because both LFOs step through the same three blocks of 300 samples
    // with the same arithmetic.
    EXPECT_EQ(silencedState->phase, heardState->phase);

    silenced.getAmpParam().setParamValue(80.0f);
    const auto expected = run(heard, *heardState, 300);
    const auto resumed = run(silenced, *silencedState, 300);
    // Guards the comparison below, which two silent blocks would also pass.
    EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.1f);
    EXPECT_EQ(resumed, expected);
}

TEST_F(WaveGenModTest, RangeChoosesUnipolarOrBipolarSwing)
{
    struct Case
    {
        float range;
        float low;
        float high;
        float start;
    };
    for (const auto& c : { Case { 0.0f, 0.0f, 1.0f, 0.5f }, Case { 1.0f, -0.5f, 0.5f, 0.0f } })
    {
        WaveGenMod lfo;
        lfo.getAmpParam().setParamValue(100.0f);
        lfo.getRangeParam().updateValue(c.range, true, 0.0);
        auto state = makeState();
        std::vector<float> all;
        // Eleven blocks of 4096 are 45056 samples, just over the 44100 of one 1 Hz cycle, so both
        // the lowest and the highest point are met.
        for (int b = 0; b < 11; ++b)
        {
            const auto out = run(lfo, *state, 4096);
            all.insert(all.end(), out.begin(), out.end());
        }
        const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
        EXPECT_NEAR(*lo, c.low, 2e-3f);
        EXPECT_NEAR(*hi, c.high, 2e-3f);
        EXPECT_NEAR(all.front(), c.start, 2e-3f);
    }
}

TEST_F(WaveGenModTest, NoRateProducesNothing)
{
    // With no sample rate the block must come back empty and the counter must not move.
    setRate(0.0f);
    WaveGenMod lfo;
    auto state = makeState();
    EXPECT_TRUE(run(lfo, *state, 256).empty());
    EXPECT_EQ(state->sampleCounter, 0u);
}

TEST_F(WaveGenModTest, SceneRoundTripRestoresParametersAndGenerator)
{
    WaveGenMod lfo;
    lfo.getFreqParam().setParamValue(3.5f);
    lfo.getAmpParam().setParamValue(70.0f);
    lfo.getSkewParam().setParamValue(-40.0f);
    lfo.getPhaseParam().setParamValue(-90.0f);
    lfo.getRangeParam().updateValue(0.0f, true, 0.0);
    lfo.getSyncParam().updateValue(1.0f, true, 0.0);
    lfo.getGenerator().setWaveType(WaveGenerator::triangle);
    lfo.getGenerator().setStereo(true);
    lfo.getGenerator().setHardSync(false);

    juce::ValueTree scene("mod0");
    lfo.saveScene(scene);
    EXPECT_FALSE(scene.getChildWithName(WaveGenMod::generatorChildId).isValid()) << "generator keys sit in the node";

    WaveGenMod copy;
    copy.loadScene(scene);
    EXPECT_NEAR(copy.getFreqParam().getParamValue(), 3.5f, 1e-4f);
    EXPECT_NEAR(copy.getAmpParam().getParamValue(), 70.0f, 1e-4f);
    EXPECT_NEAR(copy.getSkewParam().getParamValue(), -40.0f, 1e-4f);
    EXPECT_NEAR(copy.getPhaseParam().getParamValue(), -90.0f, 1e-4f);
    EXPECT_EQ(copy.getRangeParam().getValue(), 0.0f);
    EXPECT_EQ(copy.getSyncParam().getValue(), 1.0f);
    EXPECT_EQ(copy.getGenerator().getWaveType(), WaveGenerator::triangle);
    EXPECT_TRUE(copy.getGenerator().isStereo());

    // The generator's settings are also accepted from a child node. The copy holds triangle from
    // the first load, so square can only have come from that child.
    juce::ValueTree older("mod0");
    juce::ValueTree child(WaveGenMod::generatorChildId);
    child.setProperty(WaveGenerator::waveTypeId, (int) WaveGenerator::square, nullptr);
    older.appendChild(child, nullptr);
    copy.loadScene(older);
    EXPECT_EQ(copy.getGenerator().getWaveType(), WaveGenerator::square);
}
