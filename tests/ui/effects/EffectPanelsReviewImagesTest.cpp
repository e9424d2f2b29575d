#include "support/EditorBench.h"
#include "support/ReviewImages.h"
#include "ui/effects/ringmod/RingModUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

namespace
{
// A chord of three notes that runs on from block to block.
EffectHarness::Fill chord()
{
    return [t = std::make_shared<double>(0.0)](juce::AudioBuffer<float>& b, int) {
        const double hz[] = { 220.0, 277.18, 329.63 };
        for (int i = 0; i < b.getNumSamples(); ++i, *t += 1.0 / 48000.0)
        {
            double v = 0.0;
            for (double f : hz)
                v += 0.2 * std::sin(juce::MathConstants<double>::twoPi * f * *t);
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, (float) v);
        }
    };
}

// The factory type's panel after `frames` frames of its running effect, two blocks a frame, forced ready
// so that each run draws the same picture.
juce::Image runAndSnap(EditorBench& bench, int frames)
{
    const auto fill = chord();
    juce::Image image;
    for (int f = 0; f < frames; ++f)
    {
        bench.getHarness().processBlocks(2, fill);
        image = bench.snapshot(juce::Colours::black);
    }
    return image;
}

EditorBench::Options atBlocksOf512()
{
    EditorBench::Options options;
    options.blockSize = 512;
    options.window = EditorBench::Window::forcedReady;
    return options;
}
} // namespace

TEST(EffectPanelsReviewImages, EachPanelWhileItsEffectRuns)
{
    const std::pair<int, const char*> panels[] = { { 37, "effect-panel-tremolo" }, { 38, "effect-panel-vibrato" },
                                                   { 15, "effect-panel-chorus" },  { 8, "effect-panel-flanger" },
                                                   { 54, "effect-panel-widener" }, { 35, "effect-panel-ringmod" } };
    for (const auto& [type, name] : panels)
    {
        EditorBench bench(type, atBlocksOf512());
        EXPECT_TRUE(ReviewImages::write(runAndSnap(bench, 40), name).existsAsFile()) << name;
    }
}

TEST(EffectPanelsReviewImages, TheRingModulatorsScopeAfter200FramesOfAChord)
{
    EditorBench bench(35, atBlocksOf512());
    auto* ui = bench.panelAs<RingModUI>();
    ASSERT_NE(ui, nullptr);
    ui->getScope().setRandomSeed(1);
    ui->setSize(600, 400); // the compact view: the scope alone
    EXPECT_TRUE(ReviewImages::write(runAndSnap(bench, 200), "effect-ringmod-scope-chord").existsAsFile());
}
