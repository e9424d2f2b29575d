/*
 * Feeds two tones through the delay, reverb and crusher effects and writes a picture of each panel
 * for review. Every frame runs two blocks, pumps messages and takes a snapshot, and only the last
 * of the 40 is written. A new bench and a new fill for each panel start its signal from time zero.
 */
#include "support/EditorBench.h"
#include "support/ReviewImages.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

namespace
{
// A low and a high tone that run on from block to block, so the spectra and the goniometer have a shape.
EffectHarness::Fill twoTones()
{
    return [t = std::make_shared<double>(0.0)](juce::AudioBuffer<float>& b, int) {
        for (int i = 0; i < b.getNumSamples(); ++i, *t += 1.0 / 48000.0)
        {
            const double w = juce::MathConstants<double>::twoPi * *t;
            const double left = 0.4 * std::sin(w * 110.0) + 0.2 * std::sin(w * 3300.0);
            // The low tone is 0.7 radians, about 40 degrees, ahead of the left one and the high
            // tone has another frequency, so the two channels differ.
            const double right = 0.4 * std::sin(w * 110.0 + 0.7) + 0.2 * std::sin(w * 2500.0);
            b.setSample(0, i, (float) left);
            if (b.getNumChannels() > 1)
                b.setSample(1, i, (float) right);
        }
    };
}
} // namespace

TEST(FilterPanelsReviewImages, TheDelayReverbAndCrusherPanelsWhileTheirEffectsRun)
{
    EditorBench::Options options;
    options.blockSize = 512;
    options.window = EditorBench::Window::forcedReady;
    const std::pair<int, const char*> panels[] = { { 4, "effect-panel-delay" },
                                                   { 10, "effect-panel-reverb" },
                                                   { 17, "effect-panel-bitcrusher" } };
    for (const auto& [type, name] : panels)
    {
        EditorBench bench(type, options);
        const auto fill = twoTones();
        juce::Image image;
        for (int frame = 0; frame < 40; ++frame)
        {
            bench.getHarness().processBlocks(2, fill);
            // Pumped after the blocks, so that messages already waiting can reach the panel before
            // it is drawn.
            bench.pump(5);
            image = bench.snapshot(juce::Colours::black);
        }
        EXPECT_TRUE(ReviewImages::write(image, name).existsAsFile()) << name;
    }
}
