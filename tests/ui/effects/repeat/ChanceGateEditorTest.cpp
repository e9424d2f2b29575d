#include "support/EffectHarness.h"

#include "effects/glitch/GaterProcessor.h"
#include "framework/shared/MySharedData.h"
#include "ui/effects/repeat/GaterMachineUI.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Bounds = juce::Rectangle<int>;

juce::Image render(juce::Component& c, juce::Colour background = juce::Colours::black)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(background);
    c.paintEntireComponent(g, false);
    return image;
}

// Channels apart by at most `tolerance` steps of 255.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// A bar's shading at a height: its colour darkened from `top` at y 0 to `bottom` at the view's bottom (the fill
// runs from 0.85 to 0.33, the outline from 1.05 to 0.75).
juce::Colour shadedAt(juce::Colour bar, float y, float height, float top = 0.85f, float bottom = 0.33f)
{
    const auto shade = [&](float f) { return bar.withBrightness(bar.getBrightness() * f); };
    return shade(top).interpolatedWith(shade(bottom), y / height);
}

struct View
{
    View() { view.setSize(320, 100); }
    ProbabilitySequencer sequencer;
    ChanceSequenceUI view { &sequencer };
};
} // namespace

TEST(ChanceSequenceUI, APressStoresItsHeightInTheColumnUnderIt)
{
    struct Case
    {
        int x, y, column;
        float value;
    };
    // 320 wide, 100 high: columns are 20 px; the right edge itself belongs to the last column, and a drag past
    // the top or the bottom stores the limit.
    for (const auto& c : { Case { 0, 100, 0, 0.0f }, Case { 25, 25, 1, 0.75f }, Case { 320, 50, 15, 0.5f },
                           Case { 319, -40, 15, 1.0f }, Case { 160, 250, 8, 0.0f } })
    {
        View t;
        for (int i = 0; i < 16; ++i)
            t.sequencer.setProbability(i, 0.3f);
        ToolkitEvents::pressAndDrag(t.view, { (float) c.x, 50.0f }, { (float) c.x, (float) c.y });
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(t.sequencer.getProbability(i), i == c.column ? c.value : 0.3f)
                << "at " << c.x << ", " << c.y << " step " << i;
    }

    View outside;
    for (int x : { -1, 321 })
    {
        outside.view.mouseDown(ToolkitEvents::at(outside.view, { (float) x, 10.0f }));
        outside.view.mouseDrag(ToolkitEvents::at(outside.view, { (float) x, 90.0f }));
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(outside.sequencer.getProbability(i), 0.0f) << i;
}

TEST(ChanceSequenceUI, PaintsNothingBelowEightyPixelsAndAZeroStepStillShowsAPixel)
{
    View t;
    t.view.setSize(79, 100);
    const auto narrow = render(t.view, juce::Colours::magenta);
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 79; x += 5)
            ASSERT_EQ(narrow.getPixelAt(x, y), juce::Colours::magenta) << x << ", " << y;

    // Step 3 empty, step 4 full: the empty one shows its bar in the row above the bottom edge only.
    t.view.setSize(320, 100);
    t.sequencer.setProbability(4, 1.0f);
    const auto image = render(t.view);
    const auto bar3 = t.view.getBarBounds(3).toNearestInt();
    EXPECT_EQ(bar3.getHeight(), 1);
    EXPECT_EQ(bar3.getY(), 98);
    const auto colour = t.view.getBarColour(3);
    const int x = bar3.getCentreX();
    // A bar one pixel high is all outline.
    EXPECT_TRUE(near(image.getPixelAt(x, 98), shadedAt(colour, 98.5f, 100.0f, 1.05f, 0.75f), 12))
        << image.getPixelAt(x, 98).toDisplayString(false);
    EXPECT_FALSE(near(image.getPixelAt(x, 96), image.getPixelAt(x, 98), 4)) << "the empty step is taller than a pixel";
    EXPECT_TRUE(near(image.getPixelAt(t.view.getBarBounds(4).toNearestInt().getCentreX(), 50),
                     shadedAt(colour, 50.5f, 100.0f), 12));
}

TEST(ChanceSequenceUI, TheVerticalCaptionStaysAboveTheBottomEdgeInALowView)
{
    // 36 px: the view in a glitch machine's rack row; 100 px: a window's.
    for (const int h : { 36, 100 })
    {
        SCOPED_TRACE(h);
        View t;
        t.view.setSize(320, h);
        // Painted into a taller picture: what the caption would lose past the bottom edge lands below row h.
        // The background's bands run across, so each column below the view keeps one colour unless text is there.
        juce::Image image(juce::Image::ARGB, 320, h + 24, true);
        {
            juce::Graphics g(image);
            t.view.paint(g);
        }
        const int reference = h + 20;
        bool captionShown = false;
        for (int x = 0; x <= 12; ++x)
        {
            for (int y = h; y < h + 8; ++y)
                EXPECT_EQ(image.getPixelAt(x, y), image.getPixelAt(x, reference)) << x << ", " << y;
            for (int y = 17; y < h - 3; ++y)
                captionShown = captionShown || image.getPixelAt(x, y) != image.getPixelAt(x, reference);
        }
        EXPECT_TRUE(captionShown);
    }
}

TEST(ChanceSequenceUI, OnTheRunningGateTheFiredStepIsLitAndThePlayLineFollowsTheMeasure)
{
    GaterProcessor gate;
    for (int i = 0; i < 16; ++i)
        gate.getSequencer().setProbability(i, 1.0f);
    EffectHarness harness(gate);
    harness.prepare(48000.0, 64);
    ChanceSequenceUI view(&gate.getSequencer());
    view.setSize(400, 120);
    juce::SharedResourcePointer<MySharedData> shared;

    // Three stops inside the bar: 1.4, 2.3 and 3.9 quarter notes (sixteenths 5, 9 and 15).
    int blocksRun = 0;
    for (const double quarters : { 1.4, 2.3, 3.9 })
    {
        const int target = (int) (quarters * 24000.0 / 64.0);
        harness.processBlocks(target - blocksRun);
        blocksRun = target;
        const int step = gate.getSequencer().getCurrentStep();
        ASSERT_EQ(step, (int) (harness.getPlayHead().ppqPosition() * 4.0 - 1e-9) % 16);

        const auto image = render(view);
        const auto accent = view.findColour(StyleSheet::accentColorId);
        for (int i = 0; i < 16; ++i)
        {
            const auto bar = view.getBarBounds(i).toNearestInt();
            // Away from the play line, which is drawn over the bars.
            const int x = std::abs(bar.getX() + 3 - view.getPlayLineX()) > 1 ? bar.getX() + 3 : bar.getRight() - 4;
            const auto pixel = image.getPixelAt(x, 60);
            const bool lit = near(pixel, shadedAt(accent, 60.5f, 120.0f), 12);
            EXPECT_EQ(lit, i == step) << "bar " << i << " at " << quarters << ": " << pixel.toDisplayString(false);
        }

        const auto ppq = shared->getPlayHead().getPosition()->getPpqPosition().orFallback(0.0);
        const double expected = std::fmod(ppq / 4.0, 1.0) * 400.0;
        EXPECT_NEAR(view.getPlayLineX(), expected, 1.0);
        int lineAt = -1;
        for (int x = 0; x < 400 && lineAt < 0; ++x)
            if (near(image.getPixelAt(x, 60), accent, 10))
                lineAt = x;
        EXPECT_NEAR(lineAt, expected, 1.0) << "the play line is drawn where the measure is";
    }
}

TEST(GaterMachineUI, LaysTheSequenceOverTheTwoKnobsAndCarriesItsTooltip)
{
    GaterProcessor gate;
    std::unique_ptr<juce::Component> native(gate.createNativeUI());
    auto* ui = dynamic_cast<GaterMachineUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getBounds(), Bounds(0, 0, 450, 200));
    ui->resized();
    EXPECT_EQ(ui->getSequenceView().getBounds(), Bounds(0, 0, 450, 100));
    EXPECT_EQ(ui->getSequenceView().getSequencer(), &gate.getSequencer());
    ASSERT_EQ(ui->getNumSliders(), 2);
    EXPECT_EQ(ui->getSlider(0).getBounds(), Bounds(0, 105, 100, 100));
    EXPECT_EQ(ui->getSlider(1).getBounds(), Bounds(100, 105, 100, 100));
    EXPECT_EQ(ui->getSlider(0).getMidiParam(), gate.getMidiParam(GaterProcessor::attackIndex));
    EXPECT_EQ(ui->getSlider(1).getMidiParam(), gate.getMidiParam(GaterProcessor::releaseIndex));
    EXPECT_EQ(ui->getTooltip(), "Gater Machine\nA simple Gater effect, used to stutter short portions of the audio");
    EXPECT_TRUE(ui->getWantsKeyboardFocus());
}
