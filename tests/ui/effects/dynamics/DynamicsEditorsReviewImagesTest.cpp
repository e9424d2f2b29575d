/*
 * Renders the dynamics editors to PNG files for a person to judge. Each scope builds its own bench
 * around one effect, sets parameters where the picture needs them, and hands over to picture(),
 * which alternates audio with snapshots before it writes the file. The automatic checks only cover
 * that the compressor panel has the expected type and that each picture file exists.
 */
#include "effects/dynamics/Compressor.h"
#include "effects/dynamics/EnvFollowerProcessor.h"
#include "effects/dynamics/MultibandCompressor.h"
#include "support/EditorBench.h"
#include "support/Signals.h"
#include "ui/effects/dynamics/CompressorUI.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
EditorBench::Options headless()
{
    EditorBench::Options options;
    options.window = EditorBench::Window::forcedReady;
    return options;
}

// A 200 Hz tone whose level swings between -30 and -6 dBFS twice a second, so that the graphs move.
EffectHarness::Fill swingingTone()
{
    // The sample counter lives in the closure, so each call of swingingTone() starts again at t =
    // 0. The level is then -18 dB, reaches -6 dB at 0.5 s and -30 dB at 1.5 s.
    return [at = 0](juce::AudioBuffer<float>& b, int) mutable {
        for (int i = 0; i < b.getNumSamples(); ++i, ++at)
        {
            const double t = at / 48000.0;
            const double db = -18.0 + 12.0 * std::sin(juce::MathConstants<double>::twoPi * 0.5 * t);
            const auto x = (float) (std::pow(10.0, db / 20.0)
                                    * std::sin(juce::MathConstants<double>::twoPi * 200.0 * t));
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, x);
        }
    };
}

void picture(EditorBench& bench, const juce::String& name)
{
    const auto tone = swingingTone();
    // 50 frames of 1920 samples are 96000 samples, or 2 s at the 48 kHz the tone assumes.
    for (int frame = 0; frame < 50; ++frame)
    {
        bench.getHarness().render(1920, tone);
        bench.snapshot();
    }
    EXPECT_TRUE(bench.writePng(name).existsAsFile()) << name;
}
} // namespace

// The dynamics editors for a person to look at, each with a swinging tone running through its effect.
TEST(DynamicsEditorsReviewImages, CompressorViewsAndMiniMultibandAndFollower)
{
    {
        EditorBench bench(CompressorProcessor::typeNumber, headless());
        auto* ui = bench.panelAs<CompressorUI>();
        ASSERT_NE(ui, nullptr);
        bench.effectAs<CompressorProcessor>()->getMidiParam(CompressorProcessor::thresholdIndex)->setParamValue(-24.0f);
        picture(bench, "compressor-editor-history");
        ui->responseButton.triggerClick();
        // triggerClick() posts its click as a message, so the loop must run before the new view
        // can be pictured.
        bench.pump(20);
        picture(bench, "compressor-editor-response");
        ui->inputButton.triggerClick();
        bench.pump(20);
        picture(bench, "compressor-editor-input");
        ui->setSize(357, 260);
        picture(bench, "compressor-editor-mini");
    }
    {
        EditorBench bench(MBandCompressorProcessor::typeNumber, headless());
        picture(bench, "multiband-compressor-editor");
    }
    {
        EditorBench bench(EnvFollowerProcessor::typeNumber, headless());
        bench.getEffect().getEnabledParam().setParamValue(1.0f);
        bench.getEffect().getMidiParam(EnvFollowerProcessor::attackIndex)->setParamValue(5.0f);
        // The tone's peak level swings across -20 dB, so it passes this threshold in both
        // directions.
        bench.getEffect().getMidiParam(EnvFollowerProcessor::thresholdIndex)->setParamValue(-20.0f);
        picture(bench, "envelope-follower-editor");
    }
}
