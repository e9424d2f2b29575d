#include "modulation/oscillators/UnifiedOscillator.h"
#include "modulation/oscillators/WaveMath.h"
#include "modulation/oscillators/OscillatorTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace OscillatorTestSupport;

namespace
{
constexpr int rowSize = WavetableManager::samplesPerRow;

struct UnisonFixture
{
    explicit UnisonFixture(int waveType, int voices = 1) : params((size_t) voices), states((size_t) voices)
    {
        oscillator.setGrid(sharedGrid(waveType));
        oscillator.prepare(4096, voices);
        context.voiceCount = voices;
        context.voices = params.data();
        context.states = states.data();
        context.coherence = 1.0f; // every voice starts at phase 0
        context.panAmount = 0.0f;
        context.stepCorrection = false;
    }

    juce::AudioBuffer<float> render(int numSamples, int channels = 2)
    {
        juce::AudioBuffer<float> buffer(channels, numSamples);
        buffer.clear();
        oscillator.getNextBlock(buffer, context);
        return buffer;
    }

    UnifiedOscillator oscillator;
    std::vector<UnisonVoiceParams> params;
    std::vector<UnisonOscillatorState> states;
    UnisonRenderContext context;
};

// The level the oscillator reads for a base increment at overtone level 0: log2 of the increment.
const float* expectedRow(int waveType, int level, int row = 32) { return builtGrid(waveType).getRow(level, row); }
} // namespace

TEST(UnifiedOscillator, OneCentredVoiceGivesAQuarterOfTheRowToEachChannel)
{
    UnisonFixture f(1);
    f.context.increment = 32.0; // exact table samples, level log2(32) = 5
    const auto out = f.render(64);
    const float* row = expectedRow(1, 5);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_NEAR(out.getSample(0, i), 0.25f * row[(32 * i) % rowSize], 1.0e-6f) << i;
        EXPECT_NEAR(out.getSample(1, i), 0.25f * row[(32 * i) % rowSize], 1.0e-6f) << i;
    }

    // A one-channel buffer receives both halves.
    UnisonFixture mono(1);
    mono.context.increment = 32.0;
    const auto single = mono.render(16, 1);
    EXPECT_NEAR(single.getSample(0, 3), 0.5f * row[96], 1.0e-6f);
}

TEST(UnifiedOscillator, VoicesAreScaledByTheRootOfTheirCount)
{
    UnisonFixture one(0, 1), eight(0, 8);
    one.context.increment = eight.context.increment = 16.0;
    const auto a = one.render(256), b = eight.render(256);
    for (int i = 0; i < 256; i += 17)
        EXPECT_NEAR(b.getSample(0, i), a.getSample(0, i) * 8.0f / std::sqrt(8.0f), 1.0e-5f);
}

TEST(UnifiedOscillator, AutomaticSpreadStartsVoicesApart)
{
    UnisonFixture f(0, 3);
    f.context.coherence = 0.0f;
    f.context.increment = 16.0;
    f.render(1);
    EXPECT_NEAR(f.states[0].startPhase, 0.267, 1.0e-9);
    EXPECT_NEAR(f.states[1].startPhase, 0.404, 1.0e-9);
    EXPECT_NEAR(f.states[2].startPhase, 0.541, 1.0e-9);
}

TEST(UnifiedOscillator, PanMovesAVoiceBetweenChannels)
{
    UnisonFixture f(0);
    f.context.increment = 16.0;
    f.context.panAmount = 1.0f;
    f.params[0].pan = 0.5f; // left gain 0.25, right 0.75
    const auto out = f.render(64);
    for (int i = 8; i < 64; i += 8)
        EXPECT_NEAR(out.getSample(1, i), 3.0f * out.getSample(0, i), 1.0e-5f);
}

TEST(UnifiedOscillator, HardSyncRestartsTheSlaveEveryMasterCycle)
{
    for (float ratio : { 2.0f, 2.37f })
    {
        UnisonFixture f(1);
        f.context.increment = rowSize / 100.0; // the master wraps every 100 samples
        f.context.syncRatio = ratio;
        const auto out = f.render(1000);
        EXPECT_EQ(f.oscillator.getNumSyncEventsLastBlock(), 0) << "no correction was asked for";

        // The output repeats with the master's period, whatever the slave's own period.
        for (int i = 150; i < 850; ++i)
            ASSERT_NEAR(out.getSample(0, i), out.getSample(0, i + 100), 2.0e-5f) << ratio << " at " << i;

        // With corrections asked for, one event per master wrap: 0, 100, ... 900 of the second block.
        f.context.stepCorrection = true;
        f.render(1000);
        EXPECT_EQ(f.oscillator.getNumSyncEventsLastBlock(), 10) << ratio;
    }

    // At 2.37 the slave's own period (about 42 samples) is gone.
    UnisonFixture f(1);
    f.context.increment = rowSize / 100.0;
    f.context.syncRatio = 2.37f;
    const auto out = f.render(400);
    float differs = 0.0f;
    for (int i = 150; i < 250; ++i)
        differs = std::max(differs, std::abs(out.getSample(0, i) - out.getSample(0, i + 42)));
    EXPECT_GT(differs, 0.05f);
}

TEST(UnifiedOscillator, NoSyncAtRatiosUpTo1001)
{
    UnisonFixture f(1);
    f.context.increment = rowSize / 100.0;
    f.context.syncRatio = 1.001f;
    f.context.stepCorrection = true;
    f.render(1000);
    EXPECT_EQ(f.oscillator.getNumSyncEventsLastBlock(), 0);
    EXPECT_EQ(f.oscillator.getNumActiveCorrections(), 0);
}

namespace
{
// Energy outside the master's harmonics: the master runs an exact 41 cycles in 4096 samples, so every bin
// that is not a multiple of 41 holds only aliased energy.
double syncAliasEnergy(bool stepCorrection)
{
    UnisonFixture f(1);
    f.context.increment = rowSize * 41.0 / 4096.0;
    f.context.incrementFloat = (float) f.context.increment;
    f.context.syncRatio = 1.37f;    // slave period 73 samples: the shortest kernel (89) fits the rule for corrections
    f.context.overtoneLevel = 1.0f; // one level narrower than the pitch allows, so that the table read adds no alias
    f.context.stepCorrection = stepCorrection;
    for (int block = 0; block < 4; ++block)
        f.render(4096);
    const auto out = f.render(4096);

    const auto spectrum = magnitudes(out.getReadPointer(0), 4096);
    double alias = 0.0, total = 0.0;
    for (size_t k = 1; k < spectrum.size(); ++k)
    {
        const double energy = (double) spectrum[k] * (double) spectrum[k];
        total += energy;
        if (k % 41 != 0)
            alias += energy;
    }
    return alias / total;
}
} // namespace

TEST(UnifiedOscillator, StepCorrectionReducesSyncAliasing)
{
    const double without = syncAliasEnergy(false);
    const double with = syncAliasEnergy(true);
    EXPECT_GT(without, 1.0e-4); // the naive reset aliases audibly
    EXPECT_LT(with, 0.1 * without) << with << " vs " << without;
}

TEST(UnifiedOscillator, FeedbackBendsTheWaveAndStaysBounded)
{
    UnisonFixture plain(0), bent(0);
    plain.context.increment = bent.context.increment = 16.0;
    bent.context.feedbackAmount = 30.0f;
    const auto a = plain.render(512), b = bent.render(512);
    float difference = 0.0f, peak = 0.0f;
    for (int i = 0; i < 512; ++i)
    {
        difference = std::max(difference, std::abs(a.getSample(0, i) - b.getSample(0, i)));
        peak = std::max(peak, std::abs(b.getSample(0, i)));
    }
    EXPECT_GT(difference, 0.01f);
    EXPECT_LE(peak, 0.25f);
}

TEST(UnifiedOscillator, NothingWithoutAReadyGrid)
{
    UnifiedOscillator oscillator;
    UnisonVoiceParams voice;
    UnisonOscillatorState state;
    UnisonRenderContext context;
    context.voices = &voice;
    context.states = &state;
    context.increment = 10.0;
    juce::AudioBuffer<float> buffer(2, 32);
    buffer.clear();
    oscillator.getNextBlock(buffer, context);
    oscillator.setGrid(std::make_shared<WavetableGrid>());
    oscillator.getNextBlock(buffer, context);
    EXPECT_EQ(buffer.getMagnitude(0, 32), 0.0f);
}

TEST(UnifiedOscillator, SteadyStateBlocksDoNotAllocate)
{
    UnisonFixture f(4, 8);
    f.context.increment = 37.3;
    f.context.incrementFloat = 37.3f;
    f.context.syncRatio = 1.7f;
    f.context.stepCorrection = true;
    f.context.driftAmount = 1.0f;
    f.context.feedbackAmount = 5.0f;
    juce::AudioBuffer<float> buffer(2, 256);
    f.oscillator.getNextBlock(buffer, f.context);

    AllocationCounter::Scope allocations;
    for (int block = 0; block < 8; ++block)
        f.oscillator.getNextBlock(buffer, f.context);
    EXPECT_EQ(allocations.count(), 0u);
}

TEST(UnifiedOscillator, OutputDoesNotDependOnTheBlockSize)
{
    // A master period of 99.37 samples puts wraps near block ends, so that some syncs fall due between the
    // last sample of a block and the first of the next.
    for (bool correction : { false, true })
    {
        UnisonFixture whole(1, 2), pieces(1, 2);
        for (auto* f : { &whole, &pieces })
        {
            f->params[1].detune = 1.01f;
            f->context.increment = rowSize / 99.37;
            f->context.incrementFloat = (float) f->context.increment;
            f->context.syncRatio = 1.37f;
            f->context.stepCorrection = correction;
        }
        const auto reference = whole.render(1000);
        for (int block = 0; block < 10; ++block)
        {
            const auto part = pieces.render(100);
            for (int i = 0; i < 100; ++i)
                ASSERT_NEAR(part.getSample(0, i), reference.getSample(0, block * 100 + i), 1.0e-4f)
                    << "correction " << correction << " at " << block * 100 + i;
        }
    }
}
