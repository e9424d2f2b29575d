#include "effects/glitch/GlitchProcessor.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "support/TemporaryMakerFolders.h"

#include "modulation/sources/WaveGenMod.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// A few tones well inside the filter's pass band, none a multiple of another and none a whole number of
// cycles per measure: a slice of it played backwards, at another speed or from another measure does not
// resemble the slice meant.
double signalAt(juce::int64 t, double rate)
{
    const double tones[] = { 173.3, 411.7, 797.1, 1231.9 };
    double v = 0.0;
    for (double hz : tones)
        v += 0.1 * std::sin(twoPi * hz * (double) t / rate + hz);
    return v;
}

double correlation(const float* a, const std::vector<double>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < b.size(); ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * (double) a[i];
        bb += b[i] * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

double rmsOf(const std::vector<float>& y, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += (double) y[i] * (double) y[i];
    return std::sqrt(sum / (double) count);
}

// The glitch with its repeats heard alone and plainly: the dry path muted, the filter a low-pass at
// 20 kHz, the envelope opening at once and holding, step 0 the only one that fires. The recording runs from
// the host's sample 0, so step 0 fires in the block that first writes past one measure, and repeats the
// first sixteenth of the first measure.
struct Glitch
{
    explicit Glitch(double rate = 48000.0, int block = 512, double bpm = 120.0)
    {
        g.getSequencer().setSeed(4);
        g.getChanceSource().setSeed(5);
        g.getSequencer().setProbability(0, 1.0f);
        g.getFilter().setFilterType(1);
        param(GlitchProcessor::filterFreqIndex).setParamValue(20000.0f);
        param(GlitchProcessor::adsrAttackIndex).setParamValue(0.1f);
        param(GlitchProcessor::adsrSustainIndex).setParamValue(100.0f);
        param(GlitchProcessor::adsrReleaseIndex).setParamValue(5000.0f);
        g.getEnvelope().getReleaseSlopeParam().setParamValue(-100.0f); // the release starts flat
        param(GlitchProcessor::pitchRampIndex).setParamValue(0.0f);
        param(GlitchProcessor::decayIndex).setParamValue(0.0f);
        g.getDryNode().mute.setParamValue(1.0f);
        harness.getPlayHead().bpm = bpm;
        harness.prepare(rate, block);
        measure = (int) std::lround(rate * 240.0 / bpm);

        // The transport starts once the object's input node has faded in, so that the recording is the
        // signal at full level.
        harness.getPlayHead().playing = false;
        run((juce::int64)(0.15 * rate));
        harness.getPlayHead().playing = true;
        start = written;
        // The block that first writes past one measure: its recording ends on or after the measure's end.
        fired = start + (juce::int64)((measure - 1) / block) * block;
    }

    // Runs on up to the given sample of the host (whole blocks).
    void runUntil(juce::int64 sample, bool silent = false)
    {
        if (sample > written)
            run(sample - written, silent);
    }

    MidiParam& param(int index) { return *g.getMidiParam(index); }

    // Runs whole blocks of the signal (or silence) and keeps channel 0 of the output.
    void run(juce::int64 samples, bool silent = false)
    {
        const double rate = harness.getSampleRate();
        const int blocks = (int) ((samples + harness.getBlockSize() - 1) / harness.getBlockSize());
        harness.processBlocks(
            blocks,
            [&](juce::AudioBuffer<float>& b, int) {
                for (int i = 0; i < b.getNumSamples(); ++i)
                {
                    const float v = silent ? 0.0f : (float) signalAt(written + i, rate);
                    b.setSample(0, i, v);
                    b.setSample(1, i, v);
                }
                written += b.getNumSamples();
            },
            [&](const juce::AudioBuffer<float>& b, int) {
                out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
            });
    }

    // The recorded signal as the repeat should read it: ring sample `at` of the first measure.
    std::vector<double> expected(int count, const std::function<double(int)>& ringIndexOfSample) const
    {
        std::vector<double> e((size_t) count);
        for (int i = 0; i < count; ++i)
            e[(size_t) i] = signalAt(start + (juce::int64) std::llround(ringIndexOfSample(i)), harness.getSampleRate());
        return e;
    }

    TemporaryMakerFolders folders;
    GlitchProcessor g;
    EffectHarness harness { g };
    std::vector<float> out;
    juce::int64 written = 0;
    int measure = 0;
    juce::int64 start = 0; // the host's first sample with the transport playing: ring sample 0
    juce::int64 fired = 0; // the first output sample of the repeats
};
} // namespace

TEST(GlitchProcessor, HasItsTwentySixParametersAndDrivesTheFilterCutoffWithItsOwnLockedLfo)
{
    TemporaryMakerFolders folders;
    GlitchProcessor g;
    EXPECT_EQ(g.getName(), "Glitch Machine");
    EXPECT_EQ(g.getUniqueId(), 11);
    ASSERT_EQ(g.getParameters().size(), (int) GlitchProcessor::numParams);
    ASSERT_EQ(GlitchProcessor::numParams, 26);

    struct Case
    {
        int index;
        const char* id;
        const char* shown;
    };
    for (const auto& c :
         { Case { 0, "intPlugEnabled", "Enabled" }, Case { 3, "Length", "Length" }, Case { 4, "Repeats", "Repeats" },
           Case { 9, nullptr, "Pitch Shift" }, Case { 11, nullptr, "Filter Enabled" },
           Case { 13, nullptr, "Filter Freq" }, Case { 18, nullptr, "Filter LFO F" }, Case { 22, nullptr, "Attack" },
           Case { 25, nullptr, "Release" } })
    {
        auto& p = *g.getMidiParam(c.index);
        if (c.id != nullptr)
        {
            EXPECT_EQ(p.getIdentifier().toString(), c.id) << c.index;
        }
        EXPECT_EQ(p.getDisplayName(), c.shown) << c.index;
    }
    EXPECT_EQ(g.getMidiParam(GlitchProcessor::lengthIndex)->getUnits(), "meas");
    EXPECT_FLOAT_EQ(g.getMidiParam(GlitchProcessor::lengthIndex)->getParamValue(), 0.5f);
    EXPECT_FLOAT_EQ(g.getMidiParam(GlitchProcessor::repeatsIndex)->getParamValue(), 8.0f);
    EXPECT_EQ(g.getMidiParam(GlitchProcessor::pitchShiftIndex)->getUnits(), "semis");
    EXPECT_FLOAT_EQ(g.getFilter().getEnabledParam().getParamValue(), 1.0f);

    auto lfo = g.getLfo();
    ASSERT_NE(lfo, nullptr);
    EXPECT_TRUE(lfo->isLocked);
    auto* wave = dynamic_cast<WaveGenMod*>(lfo.get());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(g.getMidiParam(GlitchProcessor::filterLfoFreqIndex)->getParam(), wave->getFreqParam().getParam());
    EXPECT_EQ(g.getMidiParam(GlitchProcessor::filterLfoPhaseIndex)->getParam(), wave->getPhaseParam().getParam());
}

TEST(GlitchProcessor, PlaysTheSliceForTheRepeatsThenFallsIdleWithSilentEdges)
{
    for (int repeats : { 1, 3 })
    {
        Glitch t;
        t.param(GlitchProcessor::lengthIndex).setParamValue(1.0f / 16.0f);
        t.param(GlitchProcessor::repeatsIndex).setParamValue((float) repeats);
        const int pass = t.measure / 16;
        t.runUntil(t.fired + (repeats + 1) * pass);

        EXPECT_EQ(t.g.getSequencer().getCurrentStep(), -1) << repeats;
        EXPECT_NEAR(t.g.getTailLengthSeconds(), repeats * 0.125, 1e-9);
        for (int k = 0; k < repeats; ++k)
        {
            const auto from = (size_t) (t.fired + k * pass);
            const auto e = t.expected(pass - 1200, [](int i) { return 600 + i + 1; });
            EXPECT_GT(correlation(&t.out[from + 600], e), 0.99) << repeats << " pass " << k;

            // The slice's edges are faded to far below its level.
            const double level = rmsOf(t.out, from + 600, (size_t) pass - 1200) * std::sqrt(2.0);
            const auto edge = from + (size_t) pass - 1;
            for (size_t i = edge - 1; i <= edge + 1; ++i)
                EXPECT_LT(std::abs(t.out[i]), level * 1.0e-4) << repeats << " pass " << k << " sample " << i;
        }
        // Idle after the last pass: the filter's tail only.
        const auto after = (size_t) (t.fired + repeats * pass + 200);
        EXPECT_LT(rmsOf(t.out, after, (size_t) pass - 400), 1.0e-6) << repeats;
    }
}

TEST(GlitchProcessor, ASliceIsTheSameSixteenthOfThePreviousMeasureWhicheverHalfIsBeingWritten)
{
    Glitch t;
    t.g.getSequencer().setProbability(0, 0.0f);
    t.g.getSequencer().setProbability(4, 1.0f);
    t.param(GlitchProcessor::lengthIndex).setParamValue(1.0f / 16.0f);
    t.param(GlitchProcessor::repeatsIndex).setParamValue(1.0f);
    const int pass = t.measure / 16, block = t.harness.getBlockSize();

    // Step 4 of the second measure reads the first half of the ring as it lies; in the third the write
    // position is inside that slice, which then moves to the second half: the second measure's step 4.
    for (int measure : { 1, 2 })
    {
        const auto stepStart = (juce::int64) measure * t.measure + 4 * pass;
        const auto fired = t.start + (stepStart - 1) / block * block;
        t.runUntil(fired + pass);
        const auto source = (measure - 1) * t.measure + 4 * pass;
        const auto e = t.expected(pass - 1200, [source](int i) { return (double) source + 600 + i + 1; });
        EXPECT_GT(correlation(&t.out[(size_t) fired + 600], e), 0.99) << "measure " << measure + 1;
    }
}

TEST(GlitchProcessor, AFullReverseChancePlaysTheSliceBackwardsFromItsEnd)
{
    Glitch t;
    t.param(GlitchProcessor::lengthIndex).setParamValue(1.0f / 16.0f);
    t.param(GlitchProcessor::repeatsIndex).setParamValue(1.0f);
    t.param(GlitchProcessor::reverseChanceIndex).setParamValue(100.0f);
    const int pass = t.measure / 16;
    t.runUntil(t.fired + pass);

    EXPECT_LT(t.g.getSpeed(), 0.0f);
    const auto e = t.expected(pass - 1200, [pass](int i) { return pass - (600 + i + 1); });
    EXPECT_GT(correlation(&t.out[(size_t) t.fired + 600], e), 0.99);
}

TEST(GlitchProcessor, APitchedQuarterMeasureSliceSpansHalfAMeasurePlayedAtDoubleSpeed)
{
    Glitch t;
    t.param(GlitchProcessor::lengthIndex).setParamValue(0.25f);
    t.param(GlitchProcessor::repeatsIndex).setParamValue(2.0f);
    t.param(GlitchProcessor::pitchShiftIndex).setParamValue(12.0f);
    t.param(GlitchProcessor::pitchChanceIndex).setParamValue(100.0f);
    t.param(GlitchProcessor::reverseChanceIndex).setParamValue(100.0f); // a pitched repeat plays forwards
    const int block = t.harness.getBlockSize();
    const int pass = t.measure / 4;

    t.runUntil(t.fired + block);
    EXPECT_FLOAT_EQ(t.g.getSpeed(), 2.0f);
    EXPECT_EQ(t.g.getRepeatEnd() - t.g.getRepeatStart(), t.measure / 2);

    // The first pass ends on its quarter measure's last sample.
    const auto lastOfPass = t.fired + pass - 1;
    t.runUntil(lastOfPass / block * block);
    EXPECT_EQ(t.g.getRepeatCount(), 0);
    t.run(block);
    EXPECT_EQ(t.g.getRepeatCount(), 1);

    const auto e = t.expected(pass - 2000, [](int i) { return 2.0 * (1000 + i + 1); });
    EXPECT_GT(correlation(&t.out[(size_t) t.fired + 1000], e), 0.99);
}

TEST(GlitchProcessor, EachRepeatIsDecayQuieterThanTheOneBefore)
{
    Glitch t;
    t.param(GlitchProcessor::lengthIndex).setParamValue(1.0f / 64.0f);
    t.param(GlitchProcessor::repeatsIndex).setParamValue(16.0f);
    t.param(GlitchProcessor::decayIndex).setParamValue(3.0f);
    const int pass = t.measure / 64;
    t.runUntil(t.fired + 16 * pass);

    const auto levelOf = [&](int k) { return rmsOf(t.out, (size_t) (t.fired + k * pass + 250), (size_t) pass - 500); };
    const double drop = 20.0 * std::log10(levelOf(15) / levelOf(0));
    EXPECT_NEAR(drop, -45.0, 0.5);
}

TEST(GlitchProcessor, WithNoStepThatFiresTheOutputIsTheDryPath)
{
    Glitch t;
    t.g.getSequencer().setProbability(0, 0.0f);
    t.g.getDryNode().mute.setParamValue(0.0f);
    t.run(2 * t.measure + t.measure / 2);
    const double rate = t.harness.getSampleRate();
    // After the dry node's first fade in.
    for (size_t i = (size_t) t.measure / 4; i < t.out.size(); ++i)
        ASSERT_NEAR(t.out[i], signalAt((juce::int64) i, rate), 1.0e-6) << i;
}

TEST(GlitchProcessor, ASemitoneUpIsWithinACentAtTheHighestRateAndASlowTempo)
{
    Glitch t(192000.0, 512, 60.0);
    t.param(GlitchProcessor::lengthIndex).setParamValue(1.0f / 16.0f);
    t.param(GlitchProcessor::repeatsIndex).setParamValue(1.0f);
    t.param(GlitchProcessor::pitchShiftIndex).setParamValue(1.0f);
    t.param(GlitchProcessor::pitchChanceIndex).setParamValue(100.0f);
    const int pass = t.measure / 16;
    t.runUntil(t.fired + pass);

    // The played slice against the recorded one: the best-fitting speed over the pass away from its fades
    // (20 ms at this rate).
    const auto from = (size_t) t.fired + 5000;
    const int count = pass - 10000;
    double bestSpeed = 0.0, best = -1.0;
    for (double cents = 90.0; cents <= 110.0; cents += 0.25)
    {
        const double s = std::pow(2.0, cents / 1200.0);
        const double c = correlation(&t.out[from], t.expected(count, [s](int i) { return s * (5000 + i + 1); }));
        if (c > best)
        {
            best = c;
            bestSpeed = s;
        }
    }
    EXPECT_GT(best, 0.99);
    EXPECT_NEAR(1200.0 * std::log2(bestSpeed), 100.0, 1.0);
}

TEST(GlitchProcessor, RampedFullOctaveRepeatsOfShortSlicesStayCleanAtTheHighestRate)
{
    for (float semis : { 12.0f, -12.0f })
    {
        Glitch t(192000.0, 512);
        for (int i = 0; i < 16; ++i)
            t.g.getSequencer().setProbability(i, 1.0f);
        t.param(GlitchProcessor::lengthIndex).setParamValue(1.0f / 64.0f);
        t.param(GlitchProcessor::repeatsIndex).setParamValue(16.0f);
        t.param(GlitchProcessor::pitchRampIndex).setParamValue(100.0f);
        t.param(GlitchProcessor::pitchShiftIndex).setParamValue(semis);
        t.param(GlitchProcessor::pitchChanceIndex).setParamValue(50.0f);
        t.param(GlitchProcessor::reverseChanceIndex).setParamValue(50.0f);
        t.param(GlitchProcessor::decayIndex).setParamValue(3.0f);
        // Noise-like tones, then silence: the harness checks every block for NaN, infinities, subnormals
        // and allocations.
        t.run(t.measure + t.measure / 2);
        t.run(2 * t.measure, true);
        EXPECT_LT(std::abs(t.out.back()), 1.0e-6f) << semis;
    }
}

TEST(GlitchProcessor, ATempoChangeErasesTheRingWithoutAllocatingAndRepeatsSilenceUntilTheNewOneIsIn)
{
    Glitch t;
    for (int i = 0; i < 16; ++i)
        t.g.getSequencer().setProbability(i, 1.0f);
    t.param(GlitchProcessor::lengthIndex).setParamValue(1.0f / 16.0f);
    t.run(t.measure + t.measure / 2);
    ASSERT_TRUE(t.g.isRingReady());
    EXPECT_GT(rmsOf(t.out, t.out.size() - 4096, 4096), 1.0e-3);

    t.harness.getPlayHead().bpm = 90.0;
    t.run(t.measure / 2);
    EXPECT_FALSE(t.g.isRingReady());
    EXPECT_EQ(t.g.getRingLength(), 2 * 128000);
    // Only the filter's tail of what played before the change.
    EXPECT_LT(rmsOf(t.out, t.out.size() - 4096, 4096), 1.0e-6);

    for (int i = 0; i < 100 && ! t.g.isRingReady(); ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        t.run(512);
    }
    EXPECT_TRUE(t.g.isRingReady());
}

TEST(GlitchProcessor, TheSceneHoldsTheFilterAndThePatternAndALoadReimposesTheDefinitions)
{
    TemporaryMakerFolders folders;
    GlitchProcessor g;
    g.getSequencer().setProbability(7, 0.75f);
    juce::ValueTree scene("GlitchMachine");
    g.saveScene(scene);
    EXPECT_TRUE(scene.getChildWithName(g.getFilter().getNodeName()).isValid());
    EXPECT_DOUBLE_EQ((double) scene.getProperty("prob7"), 0.75);

    GlitchProcessor other;
    auto& repeats = *other.getMidiParam(GlitchProcessor::repeatsIndex);
    repeats.setMaxRange(1.0f, 4.0f);
    repeats.setRange(1.0f, 4.0f);
    other.getMidiParam(GlitchProcessor::pitchShiftIndex)->setUnits("st");
    other.loadScene(scene);
    EXPECT_FLOAT_EQ(other.getSequencer().getProbability(7), 0.75f);
    EXPECT_FLOAT_EQ(repeats.getMaxRange().end, 16.0f);
    EXPECT_EQ(other.getMidiParam(GlitchProcessor::pitchShiftIndex)->getUnits(), "semis");
    EXPECT_EQ(other.getMidiParam(GlitchProcessor::lengthIndex)->getUnits(), "meas");
}

TEST(GlitchThreads, RingHandOversAndEditorReadsWhileTheAudioThreadRunsAreClean)
{
    TemporaryMakerFolders folders;
    GlitchProcessor g;
    for (int i = 0; i < 16; ++i)
        g.getSequencer().setProbability(i, 1.0f);
    g.getMidiParam(GlitchProcessor::lengthIndex)->setParamValue(1.0f / 32.0f);
    EffectHarness harness(g);
    harness.prepare(48000.0, 512);

    // Another thread stands in for the message thread: it builds the rings the blocks ask for, draws the
    // pattern and reads what the editor shows.
    std::atomic<bool> done { false };
    std::atomic<int> readOuts { 0 };
    std::thread editor([&] {
        juce::Random random(3);
        while (! done)
        {
            g.serviceRingRequest();
            g.getSequencer().setProbability(random.nextInt(16), random.nextFloat());
            const float shown = g.getPlayPosPercent();
            const double tail = g.getTailLengthSeconds();
            if (std::isfinite(shown) && std::isfinite(tail) && g.getSequencer().getCurrentStep() < 16)
                readOuts.fetch_add(1);
            std::this_thread::yield();
        }
    });
    const double tempos[] = { 120.0, 90.0, 140.0, 120.0 };
    for (double bpm : tempos)
    {
        harness.getPlayHead().bpm = bpm;
        harness.processBlocks(200, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.25f); });
    }
    done = true;
    editor.join();
    EXPECT_EQ(harness.getBlocksRun(), 800);
    EXPECT_GT(readOuts.load(), 0);
    // On a busy machine the editor thread may have stopped before it served the last tempo change's request:
    // served now, the next block takes the ring.
    g.serviceRingRequest();
    harness.processBlocks(1, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.25f); });
    EXPECT_TRUE(g.isRingReady());
}
