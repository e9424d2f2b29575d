#include "effects/eq/GraphicEQProcessor.h"
#include "support/EffectHarness.h"
#include "support/Meters.h"
#include "support/Signals.h"
#include "ui/effects/eq/GraphicEQUI.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <vector>

using ToolkitEvents::at;

namespace
{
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
    for (int band = 0; band < 31; ++band)
        eq.getMidiParam(band + 2)->setParamValue(band % 2 == 0 ? 12.0f : -30.0f);

    ui.mouseDown(at(ui, { 0.0f, 75.0f }));
    for (float x = 0.0f; x <= 450.0f; x += 3.0f)
        ui.mouseDrag(at(ui, { x, 75.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float>(0.0f, 75.0f)));
    for (int band = 0; band < 31; ++band)
        EXPECT_NEAR(bandDb(eq, band), 0.0f, 0.05f) << "band " << band;

    // A flat curve still sums the bands' crossovers: about +3 dB at 1 kHz.
    harness.processBlocks(200);
    const int n = 48000;
    // Rendered in whole blocks: the last one reaches past n.
    const auto input = Signals::sine(1000.0, 48000.0, n + 512, 0.25);
    const auto output = harness.render(n, [&, at = 0](juce::AudioBuffer<float>& b, int) mutable {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample(c, i, input[(size_t) (at + i)]);
        at += b.getNumSamples();
    });
    const int settled = n / 2;
    EXPECT_NEAR(Meters::gainInDecibelsAt(input.data() + settled, output.data() + settled, n - settled, 1000.0, 48000.0),
                3.12, 0.2);
}
