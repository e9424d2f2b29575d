/*
 * Checks a grain effect from outside: what it puts out under each state of its gate, and when a
 * parameter change makes it rebuild. The first test compares output with input after the opening
 * fade has passed; the second counts rebuilds around parameter changes.
 */
#include "support/EffectHarness.h"
#include "support/Signals.h"

#include "effects/stutter/GrainProcessor.h"

#include <gtest/gtest.h>

using G = GrainProcessor;

TEST(GrainEffect, TheGateChoosesBetweenTheDryPathAndTheSilentGrainOutput)
{
    for (bool gate : { false, true })
    {
        SCOPED_TRACE(gate);
        G grain;
        EffectHarness harness(grain);
        harness.prepare(44100.0, 512);
        grain.gateEnabled = gate;
        juce::AudioBuffer<float> input(2, 512);
        float worst = 0.0f;
        // The framework's own nodes and opening fade shape the first tenth of a second.
        harness.processBlocks(20);
        for (int b = 0; b < 20; ++b)
        {
            // Kept apart from the harness buffer, which the processing overwrites.
            input = Signals::stereoNoise(512, b, -0.5f, 0.5f);
            auto& io = harness.getBuffer();
            for (int c = 0; c < 2; ++c)
                io.copyFrom(c, 0, input, c, 0, 512);
            harness.processBlock();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    worst = std::max(worst, std::abs(io.getSample(c, i) - (gate ? 0.0f : input.getSample(c, i))));
        }
        EXPECT_EQ(worst, 0.0f);
    }
}

TEST(GrainEffect, FadeAndPositionChangesRebuildAtOnce)
{
    G grain;
    EffectHarness harness(grain);
    harness.prepare(44100.0, 512);
    harness.processBlocks(200, [](juce::AudioBuffer<float>& b, int k) { Signals::whiteNoise(b, k, 0.5f); });

    // A baseline, since earlier blocks may have rebuilt too. No block runs between the changes
    // below, so the rebuilds must happen inside the setParamValue calls themselves.
    const int before = grain.getRebuildCount();
    grain.getMidiParam(G::fadeLengthIndex)->setParamValue(50.0f);
    EXPECT_EQ(grain.getRebuildCount(), before + 1);

    grain.getMidiParam(G::grainPositionIndex)->setParamValue(50.0f);
    EXPECT_EQ(grain.getGrainStart(), 44100);
    EXPECT_EQ(grain.getRebuildCount(), before + 2);
    EXPECT_EQ(grain.getGrainLengthInSamples(), 11026);
}
