/*
 * Checks the graphic equaliser's editor on real processors: where the bars lie, what presses and
 * drags write to the band parameters, and what the audio does afterwards. Mouse events are handed
 * straight to the editor and the results read back from the processor; one test goes on to render
 * a tone and measure the gain of the drawn curve. Two parameters come before the bands, which
 * shifts band numbers against parameter and slider numbers throughout. The last test also saves a
 * picture, checking the curve's shape and that the file was written.
 */
#include "effects/eq/GraphicEQProcessor.h"
#include "support/EffectHarness.h"
#include "support/Meters.h"
#include "support/ReviewImages.h"
#include "support/Signals.h"
#include "ui/effects/eq/GraphicEQUI.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ToolkitEvents::at;

namespace
{
// Bands count from 0, so the last of 31 is band 30, held in parameter 32.
float bandDb(GraphicEQProcessor& eq, int band) { return eq.getMidiParam(band + 2)->getParamValue(); }
} // namespace

TEST(GraphicEQUI, LaysOutOneBarPerBandAfterTheTwoAliases)
{
    GraphicEQProcessor eq(31);
    std::unique_ptr<juce::Component> native(eq.createNativeUI());
    auto* ui = dynamic_cast<GraphicEQUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getBounds(), juce::Rectangle<int>(0, 0, 450, 150));
    ASSERT_EQ(ui->sliders.size(), 33);
    EXPECT_TRUE(ui->sliders[0]->getBounds().isEmpty());
    EXPECT_TRUE(ui->sliders[1]->getBounds().isEmpty());
    // A 4 px margin leaves 442 x 142 of the 450 x 150 editor; 442 / 31 = 14.26 is cut to whole
    // bars of 14 px.
    for (int i = 2; i < 33; ++i)
    {
        EXPECT_EQ(ui->sliders[i]->getWidth(), 14) << i;
        EXPECT_EQ(ui->sliders[i]->getHeight(), 142) << i;
    }
    EXPECT_EQ(ui->sliders[2]->getX(), 4);
    EXPECT_EQ(ui->spectrum->width.load(), 442);
}

TEST(GraphicEQUI, PressesSetTheBandUnderThePointerToThePointersHeight)
{
    GraphicEQProcessor eq(31);
    GraphicEQUI ui(&eq);
    const auto press = [&](float x, float y) { ui.mouseDown(at(ui, { x, y })); };

    // The scale is not linear in decibels: it runs from -100 to 20, yet half height gives 0 dB
    // rather than the -40 dB midway. Points outside the bars are clamped, in x to the nearest band
    // and in y to the end of the range.
    press(2.0f, 75.0f); // left of the first bar
    EXPECT_NEAR(bandDb(eq, 0), 0.0f, 0.05f);
    press(2.0f, -40.0f); // above the editor
    EXPECT_NEAR(bandDb(eq, 0), 20.0f, 0.05f);
    press(449.0f, 400.0f); // right of the last bar, below the editor
    EXPECT_NEAR(bandDb(eq, 30), -100.0f, 0.05f);
}

TEST(GraphicEQUI, ADragAtHalfHeightFlattensEveryBand)
{
    GraphicEQProcessor eq(31);
    EffectHarness harness(eq);
    harness.prepare(48000.0, 512);
    GraphicEQUI ui(&eq);
    // No band starts at 0 dB, so one that the drag missed would still read 12 or -30 afterwards.
    for (int band = 0; band < 31; ++band)
        eq.getMidiParam(band + 2)->setParamValue(band % 2 == 0 ? 12.0f : -30.0f);

    ui.mouseDown(at(ui, { 0.0f, 75.0f }));
    // Steps of 3 px are shorter than a 14 px bar, so no bar is jumped over.
    for (float x = 0.0f; x <= 450.0f; x += 3.0f)
        ui.mouseDrag(at(ui, { x, 75.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float>(0.0f, 75.0f)));
    for (int band = 0; band < 31; ++band)
        EXPECT_NEAR(bandDb(eq, band), 0.0f, 0.05f) << "band " << band;

    // A flat curve still sums the bands' crossovers: about +3 dB at 1 kHz.
    harness.processBlocks(200);
    const int n = 48000;
    // Rendered in whole blocks: the last one reaches past n.
    const auto input = Signals::sine(1000.0, 48000.0, n + 512, 0.25);
    // The read position lives in the lambda and is kept from call to call, so the sine runs on
    // across blocks without a phase jump.
    const auto output = harness.render(n, [&, at = 0](juce::AudioBuffer<float>& b, int) mutable {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample(c, i, input[(size_t) (at + i)]);
        at += b.getNumSamples();
    });
    // Measuring from the middle leaves out the tone's onset; the remaining 24000 samples are 500
    // whole periods of 1 kHz.
    const int settled = n / 2;
    EXPECT_NEAR(Meters::gainInDecibelsAt(input.data() + settled, output.data() + settled, n - settled, 1000.0, 48000.0),
                3.12, 0.2);
}

TEST(GraphicEQUI, FewerThanThreeBarsLayOutNothingAndIgnorePresses)
{
    // A single band still has its two aliases before it: one bar takes the whole width.
    GraphicEQProcessor single(1);
    GraphicEQUI one(&single);
    ASSERT_EQ(one.sliders.size(), 3);
    EXPECT_EQ(one.sliders[2]->getBounds(), juce::Rectangle<int>(4, 4, 442, 142));

    // No equaliser registers fewer than three parameters, so the editor is trimmed to two bars instead.
    GraphicEQProcessor eq(31);
    GraphicEQUI ui(&eq);
    while (ui.sliders.size() > 2)
        ui.sliders.removeLast();
    // Noted before the resize and the presses, then compared exactly, since nothing may write to
    // these two.
    const float mix = eq.getMidiParam(0)->getParamValue(), q = eq.getMidiParam(1)->getParamValue();
    ui.setSize(300, 100);
    EXPECT_EQ(ui.spectrum->width.load(), 292);
    for (auto* bar : ui.sliders)
        EXPECT_TRUE(bar->getBounds().isEmpty());
    ui.mouseDown(at(ui, { 150.0f, 10.0f }));
    ui.mouseDrag(at(ui, { 20.0f, 90.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float>(150.0f, 10.0f)));
    EXPECT_EQ(eq.getMidiParam(0)->getParamValue(), mix);
    EXPECT_EQ(eq.getMidiParam(1)->getParamValue(), q);
    for (int band = 0; band < 31; ++band)
        EXPECT_NEAR(bandDb(eq, band), 0.0f, 0.05f) << "band " << band;
}

TEST(GraphicEQUI, ReviewPictureOfADrawnCurveOverNoise)
{
    const RefreshReadiness::ScopedForce ready;
    GraphicEQProcessor eq(31);
    EffectHarness harness(eq);
    harness.prepare(48000.0, 960); // a block per 20 ms pass
    GraphicEQUI ui(&eq);

    // A valley drawn across the bars: full gain at both ends, the lowest in the middle.
    ui.mouseDown(at(ui, { 0.0f, 0.0f }));
    for (float x = 0.0f; x <= 450.0f; x += 3.0f)
    {
        // y is 0 at x = 0 and x = 450, and 150 at x = 225; y grows downwards, so band 15 in the
        // middle ends lowest.
        const float y = 150.0f * (1.0f - std::abs(x - 225.0f) / 225.0f);
        ui.mouseDrag(at(ui, { x, y }, juce::ModifierKeys::leftButtonModifier, juce::Point<float>()));
    }
    EXPECT_LT(bandDb(eq, 15), juce::jmin(bandDb(eq, 0), bandDb(eq, 30)) - 60.0f);

    for (int pass = 0; pass < 25; ++pass)
    {
        harness.processBlocks(1, [pass](juce::AudioBuffer<float>& b, int) { Signals::whiteNoise(b, 40 + pass, 0.1f); });
        // The spectrum is advanced once per block, so 25 passes take in half a second of noise.
        ui.spectrum->renderPass();
    }
    juce::Image picture(juce::Image::ARGB, ui.getWidth(), ui.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(picture);
    g.fillAll(juce::Colours::black);
    ui.paintEntireComponent(g, false);
    EXPECT_TRUE(ReviewImages::write(picture, "graphic-eq-editor-valley").existsAsFile());
}
