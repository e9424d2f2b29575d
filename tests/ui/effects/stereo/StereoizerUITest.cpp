/*
 * Checks the stereo widener's panel, first its layout and slider bindings, then what its scope
 * draws while audio runs. The second test feeds noise through the processor, paints one frame of
 * the scope and counts lit pixels by distance, once at width 0 and once at width 1.
 */
#include "effects/stereo/StereoizerProcessor.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "ui/effects/ScopePixels.h"
#include "ui/effects/stereo/StereoizerUI.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <memory>

TEST(StereoizerUI, PlacesFourSlidersOverTheScopeBehindThem)
{
    StereoizerProcessor widener;
    std::unique_ptr<juce::Component> native(widener.createNativeUI());
    auto* ui = dynamic_cast<StereoizerUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
    EXPECT_EQ(ui->getGoniometer().getBounds(), juce::Rectangle<int>(4, 4, 392, 292));
    EXPECT_EQ(ui->getIndexOfChildComponent(&ui->getGoniometer()), 0) << "behind the sliders";
    ASSERT_EQ(ui->getNumSliders(), 4);
    const char* names[] = { "Mix", "Width", "Min Freq", "Max Freq" };
    for (int i = 0; i < 4; ++i)
    {
        // Columns are 95 apart: x = 14, 109, 204 and 299, the last ending at 386.
        EXPECT_EQ(ui->getSlider(i).getBounds(), juce::Rectangle<int>(14 + 95 * i, 164, 87, 122)) << names[i];
        EXPECT_EQ(ui->getSlider(i).getMidiParam(), widener.getMidiParam(i)) << names[i];
    }
}

TEST(StereoizerUI, TheScopeShowsTheWidthOfTheRunningWidener)
{
    RefreshReadiness::ScopedForce ready;
    StereoizerProcessor widener;
    widener.setRandomSeed(5);
    EffectHarness harness(widener);
    harness.prepare(48000.0, 512);
    StereoizerUI ui(&widener);
    auto& scope = ui.getGoniometer();
    // The block index goes into the seed, so the blocks of one run differ while the test stays
    // repeatable.
    const auto noise = [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, 100 + i, 0.4f); };

    // Used after each parameter change, so that both pictures come from the same sequence and
    // differ only through the settings.
    const auto runAndPaint = [&] {
        harness.processBlocks(12, noise); // past the transform's delay
        scope.refreshGraph();             // drops what was queued before the change
        harness.processBlocks(4, noise);
        return ScopePixels::paintOneFrame(scope);
    };

    widener.getMidiParam(StereoizerProcessor::widthIndex)->setParamValue(0.0f);
    const auto narrow = runAndPaint();
    // A blank picture would also have no distant pixels, so enough lit ones are required first.
    ASSERT_GT(narrow.lit.size(), 50u);
    EXPECT_EQ(ScopePixels::countFartherThan(narrow, 1.0), 0u);

    widener.getMidiParam(StereoizerProcessor::widthIndex)->setParamValue(1.0f);
    widener.getMidiParam(StereoizerProcessor::minFreqIndex)->setParamValue(200.0f);
    widener.getMidiParam(StereoizerProcessor::maxFreqIndex)->setParamValue(8000.0f);
    const auto wide = runAndPaint();
    ASSERT_GT(wide.lit.size(), 50u);
    // The distance is stricter here, 3 instead of 1, and at least 30% of the lit pixels must
    // exceed it.
    EXPECT_GE((double) ScopePixels::countFartherThan(wide, 3.0), 0.3 * (double) wide.lit.size());
}
