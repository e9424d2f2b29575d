/*
 * Tests the platter on a single deck without a window: mouse handlers and the scratch timer
 * callback are called by hand, and the disc is painted into an image. A drag travels from the disc
 * to its mouse scratcher and, on each tick, to the deck, where the test reads the result. The
 * drawing tests set the deck's measure phase and sample pixels along and across the needle. The
 * last test repeats both kinds of check on a disc with no deck.
 */
#include "support/ScriptedPlayHead.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/turntable/TT_DiscUI.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using P = Turntable::Param;

struct PlatterDeck
{
    PlatterDeck()
    {
        // The deck has to be created before it can be fetched; the manager hands out a plain
        // pointer, which is only useful while the manager lives.
        manager.createTurntables(1);
        deck = manager.getTurntable(0);
        deck->setPlayHead(&head);
    }
    TurntableManager manager;
    ScriptedPlayHead head;
    Turntable* deck = nullptr;
};

juce::Image paintOf(TT_DiscUI& disc)
{
    juce::Image image(juce::Image::ARGB, disc.getWidth(), disc.getHeight(), true);
    juce::Graphics g(image);
    disc.paint(g);
    return image;
}

// The largest difference in one channel, not the sum: (10, 10, 10) against (13, 12, 10) gives 3.
// Alpha is ignored.
int channelDistance(juce::Colour a, juce::Colour b)
{
    return juce::jmax(std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()));
}
} // namespace

// One drag of 36 pixels is followed by six ticks, and each tick must report the same scratch
// value: 0 at the lowest sensitivity, 2 at the highest. Touch must be on from press to release,
// and off again before the next case.
TEST(Platter, SensitivityScalesTheDragFromNothingToTwice)
{
    PlatterDeck d;
    TT_DiscUI disc(d.deck);
    disc.setSize(125, 125);
    auto& sensitivity = d.deck->param(P::sensitivityParam);
    struct Case
    {
        float normalised, perTick;
    };
    for (const auto c : { Case { 0.0f, 0.0f }, Case { 1.0f, 2.0f } })
    {
        sensitivity.setValue(c.normalised);
        ASSERT_FLOAT_EQ(sensitivity.getValue(), c.normalised);
        disc.mouseDown(ToolkitEvents::at(disc, { 40.0f, 40.0f }));
        EXPECT_EQ(d.deck->param(P::touchParam).getParamValue(), 1.0f);
        disc.mouseDrag(ToolkitEvents::at(disc, { 76.0f, 40.0f }, juce::ModifierKeys::leftButtonModifier,
                                         juce::Point<float>(40.0f, 40.0f)));
        for (int tick = 0; tick < 6; ++tick)
        {
            // Called directly, so the result does not depend on a running message loop or on real
            // time.
            disc.getMouseScratcher().timerCallback();
            EXPECT_NEAR(d.deck->getMouseScratch(), c.perTick, 1e-4) << c.normalised << " tick " << tick;
        }
        disc.mouseUp(ToolkitEvents::at(disc, { 76.0f, 40.0f }));
        EXPECT_EQ(d.deck->param(P::touchParam).getParamValue(), 0.0f);
    }
}

TEST(Platter, SilentTraceIsAThinCircleAndTheNeedleFollowsTheBarPhase)
{
    PlatterDeck d;
    TT_DiscUI disc(d.deck);
    disc.setSize(100, 80);
    EXPECT_EQ(TT_DiscUI::discDiameter(100, 80), 78);
    EXPECT_EQ(TT_DiscUI::traceRadius(100, 80), 72);
    const juce::Point<float> c(50.0f, 40.0f);
    const auto deep = disc.findColour(StyleSheet::deepBackgroundColorId);
    // The needle is 80% opaque, so the colour expected on the disc is this one laid over the
    // background.
    const auto needle = disc.findColour(StyleSheet::panelColorId).withMultipliedBrightness(1.2f).withAlpha(0.8f);

    struct Case
    {
        float phase;
        juce::Point<float> down; // the needle's direction
    };
    // With y growing downwards, the needle points down at phase 0, left at 0.25 and up at 0.5,
    // which is a clockwise turn.
    for (const auto& k :
         { Case { 0.0f, { 0.0f, 1.0f } }, Case { 0.25f, { -1.0f, 0.0f } }, Case { 0.5f, { 0.0f, -1.0f } } })
    {
        d.deck->setMeasurePhase(k.phase);
        const auto image = paintOf(disc);
        EXPECT_EQ(d.deck->getOverview().size(), 400);
        // Samples the pixel at distance r from the centre (50, 40): straight down at 30 is (50,
        // 70), left at 30 is (20, 40).
        auto at = [&](juce::Point<float> dir, float r) {
            const auto p = c + dir * r;
            return image.getPixelAt((int) std::floor(p.x), (int) std::floor(p.y));
        };
        // Across the needle: the trace is lit at 18.5, the disc dark at 30.
        const juce::Point<float> across(k.down.y, -k.down.x);
        // At phase 0 the direction across is (1, 0), so the two samples are pixels (68, 40) and
        // (80, 40), both clear of the needle.
        EXPECT_GT(channelDistance(at(across, 18.5f), deep), 3) << k.phase;
        EXPECT_EQ(at(across, 30.0f), deep) << k.phase;
        EXPECT_LE(channelDistance(at(k.down, 30.0f), deep.overlaidWith(needle)), 3) << k.phase;
    }
}

TEST(Platter, WithoutADeckAnEmptyDiscAndTheMouseIsIgnored)
{
    TT_DiscUI disc(nullptr);
    disc.setSize(100, 80);
    const auto image = paintOf(disc);
    const auto deep = disc.findColour(StyleSheet::deepBackgroundColorId);
    const auto needle = disc.findColour(StyleSheet::panelColorId).withMultipliedBrightness(1.2f).withAlpha(0.8f);
    // The same pixel that the silent trace lights when there is a deck, at (68, 40).
    EXPECT_EQ(image.getPixelAt(50 + 18, 40), deep) << "no trace";
    EXPECT_LE(channelDistance(image.getPixelAt(50, 70), deep.overlaidWith(needle)), 3) << "needle down";
    EXPECT_EQ(image.getPixelAt(50, 40), disc.findColour(StyleSheet::panelColorId)) << "centre dot";
    // A full press, drag and release must pass without a deck to act on and leave no scratch
    // running.
    disc.mouseDown(ToolkitEvents::at(disc, { 10.0f, 10.0f }));
    disc.mouseDrag(ToolkitEvents::at(disc, { 60.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier,
                                     juce::Point<float>(10.0f, 10.0f)));
    disc.mouseUp(ToolkitEvents::at(disc, { 60.0f, 10.0f }));
    EXPECT_FALSE(disc.getMouseScratcher().isScratchingNow());
}
