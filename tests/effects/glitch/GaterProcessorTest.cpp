#include "effects/glitch/GaterProcessor.h"
#include "support/EffectHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;
constexpr int sixteenth = 6000; // samples at 120 bpm and 48 kHz
constexpr float dc = 0.1f;

void setAll(GaterProcessor& g, float p)
{
    for (int i = 0; i < 16; ++i)
        g.getSequencer().setProbability(i, p);
}

void fillDc(juce::AudioBuffer<float>& b, int)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), dc, b.getNumSamples());
}

// The gate with a short attack, so that a restart from zero is plain in the level of the next block.
struct Gate
{
    Gate()
    {
        gate.getSequencer().setSeed(9);
        gate.getMidiParam(GaterProcessor::attackIndex)->setParamValue(5.0f);
        harness.prepare(rate, block);
    }
    GaterProcessor gate;
    EffectHarness harness { gate };
};
} // namespace

TEST(GaterProcessor, IsTheChanceGateWithTwoEnvelopeAliasesAndNoDecayStage)
{
    GaterProcessor g;
    EXPECT_EQ(g.getName(), "Chance Gate");
    EXPECT_EQ(g.getUniqueId(), 32);
    ASSERT_EQ(g.getParameters().size(), 2);
    EXPECT_EQ(g.getMidiParam(0)->getName(100), "Attack");
    EXPECT_EQ(g.getMidiParam(1)->getName(100), "Release");
    EXPECT_FALSE(g.getEnvelope().isDecaySustainEnabled());

    // The knobs are the envelope's own values.
    g.getMidiParam(GaterProcessor::releaseIndex)->setParamValue(1234.0f);
    EXPECT_FLOAT_EQ(g.getEnvelope().getReleaseParam().getParamValue(), 1234.0f);
    EXPECT_FLOAT_EQ(g.getMixParam().getValue(), 1.0f);
}

TEST(GaterProcessor, EverySixteenthThatFiresRestartsTheAttackAtTheFirstBlockInsideIt)
{
    Gate t;
    setAll(t.gate, 1.0f);
    auto& env = t.gate.getEnvelope();
    std::vector<int> restarts;
    float previous = 0.0f;
    int previousStage = ADSRMod::idle;
    const int blocks = 16 * sixteenth / block;
    t.harness.processBlocks(blocks, fillDc, [&](const juce::AudioBuffer<float>&, int index) {
        const float level = env.getShownValue();
        const int stage = env.getShownStage();
        if (stage == ADSRMod::attack && (previousStage != ADSRMod::attack || level < previous))
            restarts.push_back(index);
        previous = level;
        previousStage = stage;
    });

    // Step 0 at the very start is the step the gate already stands on; every later one fires.
    ASSERT_EQ(restarts.size(), 15u);
    for (int k = 1; k <= 15; ++k)
    {
        const int firstBlockInside = (k * sixteenth + block - 1) / block;
        EXPECT_EQ(restarts[(size_t) k - 1], firstBlockInside) << "sixteenth " << k;
    }
    // With the decay stage off the attack leads straight to the held stage.
    EXPECT_EQ(env.getShownStage(), ADSRMod::sustain);
}

TEST(GaterProcessor, AStepIsJudgedOnceAndTheClockIsTheHostsPosition)
{
    Gate t;
    setAll(t.gate, 1.0f);
    auto& head = t.harness.getPlayHead();
    head.playing = false;

    // Standing at 0 without a moving position nothing is ever rolled.
    t.harness.processBlocks(200, fillDc);
    EXPECT_EQ(t.gate.getEnvelope().getShownStage(), ADSRMod::idle);
    EXPECT_EQ(t.gate.getSequencer().getCurrentStep(), -1);

    // A jump to another sixteenth rolls that step once; standing there rolls nothing more.
    head.timeInSamples = 5 * sixteenth + 10;
    t.harness.processBlocks(2, fillDc);
    EXPECT_EQ(t.gate.getSequencer().getCurrentStep(), 5);
    t.gate.getSequencer().setProbability(5, 0.0f);
    t.harness.processBlocks(200, fillDc);
    EXPECT_NE(t.gate.getEnvelope().getShownStage(), ADSRMod::release);
}

TEST(GaterProcessor, TheLevelIsTheNodesNormalisedVolume)
{
    struct Case
    {
        const char* what;
        float probability, sustainPercent;
        double expectedDb;
    };
    // With the decay stage off the attack leads straight to the sustain level: full (+6 dB), half (-12 dB);
    // a step that never fires leaves the gate closed (-80 dB).
    for (const auto& c : { Case { "full", 1.0f, 100.0f, 6.0 }, Case { "half", 1.0f, 50.0f, -12.0 },
                           Case { "closed", 0.0f, 50.0f, -80.0 } })
    {
        Gate t;
        setAll(t.gate, c.probability);
        auto& env = t.gate.getEnvelope();
        ASSERT_FALSE(env.isDecaySustainEnabled());
        env.getSustainParam().setParamValue(c.sustainPercent);
        auto& head = t.harness.getPlayHead();
        head.playing = false;
        head.timeInSamples = 3 * sixteenth; // one roll, then the level holds
        t.harness.processBlocks((int) (rate / block), fillDc);

        const auto& out = t.harness.getBuffer();
        const double gainDb = 20.0 * std::log10(std::abs((double) out.getSample(0, block - 1)) / (double) dc);
        EXPECT_NEAR(gainDb, c.expectedDb, 0.1) << c.what;
        EXPECT_NEAR(out.getSample(1, 0), out.getSample(0, 0), 1e-7f) << c.what;
    }
}
