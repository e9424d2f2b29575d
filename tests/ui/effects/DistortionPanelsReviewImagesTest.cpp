/*
 * Plays a three-note chord through effects, paints their panels as the blocks go by and writes the
 * last picture of each under a fixed name for review. The bench's options come from headless(),
 * the signal from chord(), and runAndWrite() alternates blocks and paints on the test's own thread
 * before it writes. The tests check that an image file exists, not what it shows. The convolution
 * engine's panel is written without a bench and without any audio.
 */
#include "effects/convolution/ConvolutionProcessor.h"
#include "effects/convolution/ImpulseFiles.h"
#include "effects/convolution/TessarineProcessor.h"
#include "support/EditorBench.h"
#include "support/ReviewImages.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/effects/convolution/TessarineUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// A chord of three notes that runs on from block to block.
EffectHarness::Fill chord()
{
    // The time lives behind a shared pointer, so copies of the callable go on from one phase, and
    // a lambda that isn't mutable can still advance it.
    return [t = std::make_shared<double>(0.0)](juce::AudioBuffer<float>& b, int) {
        const double hz[] = { 220.0, 277.18, 329.63 };
        // The step fits 48 kHz only: a block of 512 samples moves the time on by about 10.7 ms.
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

EditorBench::Options headless()
{
    EditorBench::Options options;
    options.blockSize = 512;
    options.window = EditorBench::Window::forcedReady;
    return options;
}

juce::File runAndWrite(EditorBench& bench, const juce::String& name)
{
    const auto fill = chord();
    // 40 frames of two 512-sample blocks make 40,960 samples, about 0.85 s at 48 kHz, before the
    // picture that is kept.
    for (int frame = 0; frame < 40; ++frame)
    {
        bench.getHarness().processBlocks(2, fill);
        bench.snapshot(juce::Colours::black);
    }
    return ReviewImages::write(bench.snapshot(juce::Colours::black), name);
}
} // namespace

TEST(DistortionPanelsReviewImages, EachPanelWhileItsEffectRuns)
{
    const std::pair<int, const char*> panels[] = { { 43, "effect-panel-gain" },
                                                   { 31, "effect-panel-vocoder" },
                                                   { 41, "effect-panel-zindora" } };
    for (const auto& [type, name] : panels)
    {
        EditorBench bench(type, headless());
        EXPECT_TRUE(runAndWrite(bench, name).existsAsFile()) << name;
    }
}

TEST(DistortionPanelsReviewImages, TheOverdriveSwitchedOnWithAHarmonic)
{
    EditorBench bench(18, headless());
    bench.getEffect().getEnabledParam().setParamValue(1.0f);
    bench.getEffect().getMidiParam(5)->setParamValue(60.0f); // "Dist C"
    EXPECT_TRUE(runAndWrite(bench, "effect-panel-overdrive").existsAsFile());
}

TEST(DistortionPanelsReviewImages, TessarineWithControlsAndBrowserThenNotLoaded)
{
    // Declared before the bench, so the folders outlive it.
    const TemporaryMakerFolders folders;
    EditorBench bench(39, headless());
    auto* ui = bench.panelAs<TessarineUI>();
    ASSERT_NE(ui, nullptr);
    const auto file = ImpulseFiles::write(folders.getRoot().getChildFile("hall.wav"), ImpulseFiles::decayingNoise(9600),
                                          48000.0);
    ASSERT_TRUE(bench.effectAs<TessarineProcessor>()->loadImpulseFromFile(file).wasOk());
    // Synchronous notification runs the buttons' listeners before the first frame is painted.
    ui->getControlsButton().setToggleState(true, juce::sendNotificationSync);
    ui->getBrowserButton().setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(runAndWrite(bench, "effect-panel-tessarine").existsAsFile());

    // The file must stay until the first picture is written; the same bench then runs on without
    // it for the second.
    file.deleteFile();
    EXPECT_TRUE(runAndWrite(bench, "effect-panel-tessarine-not-loaded").existsAsFile());
}

TEST(DistortionPanelsReviewImages, TheConvolutionEnginesPanel)
{
    const TemporaryMakerFolders folders;
    ConvolutionProcessor engine;
    std::unique_ptr<juce::Component> panel(engine.createNativeUI());
    EXPECT_TRUE(ReviewImages::writeComponent(*panel, "effect-panel-impulse-tester").existsAsFile());
}
