/*
 * Checks by pixel comparison how a plugin row paints itself in three states: on an empty slot, on
 * an instrument or other effect, and while it is being folded. The Rows helper fills slot 0 of a
 * chain if given an instance, then builds the row and places it under a root that carries the
 * palette. Each picture comes from a direct call to paint(), so child components play no part in
 * it.
 */
#include <gtest/gtest.h>

#include "framework/fx/EffectsHost.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/rack/PluginRow.h"
#include "ui/rack/RowTestInstances.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// The palette's root, as the editor frame is for the screens.
struct PaletteRoot : ColorShiftingComponent
{
    PaletteRoot() { copyPalette(StyleSheet::buildPalette(StyleSheet::defaultBaseColour())); }
};

juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paint(g);
    return image;
}

bool samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

struct Rows
{
    Rows() { root.setSize(400, 300); }
    PluginRow& rowOf(juce::AudioPluginInstance* instance)
    {
        // The slot is filled before the row is built, so the row finds its effect from the start;
        // a null instance leaves the slot empty.
        if (instance != nullptr)
            chain.getEffect(0)->setPlugin(instance);
        row = std::make_unique<PluginRow>("Effect", chain.getPluginRef(0).get());
        root.addAndMakeVisible(*row);
        row->setBounds(0, 0, 200, 150);
        return *row;
    }
    // Detaches the row while the root is still whole. The members then go in reverse order: the
    // row first, the chain it refers to after it.
    ~Rows()
    {
        if (row != nullptr)
            root.removeChildComponent(row.get());
    }

    const TemporaryMakerFolders folders;
    PaletteRoot root;
    EffectsHost chain;
    std::unique_ptr<PluginRow> row;
};
} // namespace

TEST(PluginRow, AnEmptySlotPaintsAsAControlPanel)
{
    Rows r;
    auto& row = r.rowOf(nullptr);
    DynamicControl plain("Effect");
    plain.setBaseColorShift(-0.02f, 1.0f); // the row's own shift from its parent's colours
    r.root.addAndMakeVisible(plain);
    // The same size as the row, as the two pictures are compared pixel by pixel over the whole
    // area.
    plain.setBounds(0, 0, 200, 150);
    const auto drawn = paintOf(row);
    EXPECT_TRUE(samePixels(drawn, paintOf(plain), drawn.getBounds()));
    r.root.removeChildComponent(&plain);
    EXPECT_EQ(row.getTooltip(), "Plugin Row");
}

TEST(PluginRow, AnInstrumentPaintsTheGradientWithoutATitle)
{
    const juce::Rectangle<int> title(20, 4, 100, 15);
    for (const bool instrument : { true, false })
    {
        Rows r;
        auto& row = r.rowOf(new ParamsInstance(2, instrument));
        EXPECT_EQ(PluginRow::isInstrument(r.chain.getEffect(0)), instrument);
        const auto before = paintOf(row);
        // A wide name that must change pixels in the title strip if it is drawn at all. For an
        // instrument the strip has to stay the same, for the other effect it has to differ.
        row.setName("WWWWWWWWWW");
        // The title strip shows a name only in the panel style.
        EXPECT_EQ(samePixels(before, paintOf(row), title), instrument);
        if (instrument)
        {
            const auto background = row.findColour(StyleSheet::backgroundColorId);
            EXPECT_NE(before.getPixelAt(100, 10), before.getPixelAt(100, 140)); // a gradient, top to bottom
            // Near the top the gradient is still close to the background colour, within 0.05 in
            // brightness.
            EXPECT_NEAR(before.getPixelAt(100, 10).getBrightness(), background.getBrightness(), 0.05f);
        }
    }
}

TEST(PluginRow, PaintsNothingOfItsOwnWhileFolding)
{
    Rows r;
    auto& row = r.rowOf(nullptr);
    // One second is long enough for the animation to be still running when the row is painted. No
    // proxy is used, so the row itself is what is being animated.
    row.getAnimator().animateComponent(&row, row.getBounds().withWidth(20), 1.0f, 1000, false, 1.0, 1.0);
    ASSERT_TRUE(row.getAnimator().isAnimating(&row));
    const auto drawn = paintOf(row);
    // Samples every seventh pixel both ways; one that is not fully transparent ends the test.
    for (int y = 0; y < drawn.getHeight(); y += 7)
        for (int x = 0; x < drawn.getWidth(); x += 7)
            ASSERT_EQ(drawn.getPixelAt(x, y).getAlpha(), 0) << x << ", " << y;
    // Stops the animation early, so that it does not go on moving the row while the test is taken
    // down.
    row.getAnimator().cancelAllAnimations(false);
}
