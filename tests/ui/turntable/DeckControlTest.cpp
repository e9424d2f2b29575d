/*
 * Builds a deck's control panel and its parts without a window and checks where they sit, which
 * deck parameters they drive and what they paint. ControlDeck supplies a manager with one
 * turntable, and the panel or button is built on that deck. Layout is read from component bounds,
 * while the info rows and the play button are painted into an image and judged by single pixels.
 */
#include "framework/shared/MySharedData.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/turntable/DeckControl.h"

#include <gtest/gtest.h>

namespace
{
struct ControlDeck
{
    ControlDeck()
    {
        manager.createTurntables(1);
        deck = manager.getTurntable(0);
    }
    TurntableManager manager;
    Turntable* deck = nullptr;
};

// Calls paint directly, so the picture holds what the component itself draws and none of its
// children. The image starts transparent.
template <typename C>
juce::Image paintOf(C& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paint(g);
    return image;
}
} // namespace

TEST(DeckControl, LayoutIdentityAndFocus)
{
    ControlDeck d;
    DeckControl panel(d.deck);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 250, 200));
    EXPECT_EQ(panel.getComponentID(), "DeckControl0");
    EXPECT_EQ(panel.getName(), "Deck Control");
    EXPECT_EQ(panel.getInfo().getBounds(), juce::Rectangle<int>(0, 0, 250, 150));
    EXPECT_EQ(panel.getFreqGraph().getBounds(), juce::Rectangle<int>(0, 0, 250, 27));
    EXPECT_EQ(panel.getDisc().getBounds(), juce::Rectangle<int>(125, 0, 125, 125));
    // The last child is drawn on top. The disc needs that place because it overlaps the right half
    // of the info area and of the frequency graph.
    EXPECT_EQ(panel.getIndexOfChildComponent(&panel.getDisc()), panel.getNumChildComponents() - 1) << "in front";
    EXPECT_EQ(panel.getPlayButton().getBounds(), juce::Rectangle<int>(0, 150, 30, 30));
    EXPECT_EQ(panel.getSyncButton().getBounds(), juce::Rectangle<int>(40, 155, 40, 20));
    EXPECT_EQ(panel.getSlipButton().getBounds(), juce::Rectangle<int>(80, 155, 20, 20));
    EXPECT_EQ(panel.getSyncButton().getMidiParam(), &d.deck->param(Turntable::syncParam));
    EXPECT_EQ(panel.getSlipButton().getMidiParam(), &d.deck->param(Turntable::syncLockParam));
    EXPECT_EQ(panel.getSlipButton().getComponentID(), "slipMode");

    juce::SharedResourcePointer<MySharedData> shared;
    // The shared data is one instance for every holder, so focus is cleared first; otherwise a
    // focus left from before could satisfy the check after the click.
    shared->setFocused(nullptr);
    panel.mouseDown(ToolkitEvents::at(panel.getInfo(), { 5.0f, 60.0f }));
    EXPECT_EQ(shared->getFocused(), d.deck);
}

TEST(DeckControl, InfoRowsSitInTheMiddleWithDashes)
{
    EXPECT_EQ(TT_Info::rowHeight(150), 19);
    EXPECT_EQ(TT_Info::firstRowTop(150), 49);
    TT_Info info(nullptr);
    info.setSize(250, 150);
    const auto image = paintOf(info);
    const auto fill = info.findColour(StyleSheet::backgroundColorId);
    // The tops are 19 apart, starting at 49. Each row is filled for 17 pixels, for example 49 to
    // 65, and the next pixel, 66, already shows the gap before the row at 68.
    for (int top : { 49, 68, 87 })
    {
        EXPECT_EQ(image.getPixelAt(240, top), fill) << top;
        EXPECT_EQ(image.getPixelAt(240, top + 16), fill) << top;
        EXPECT_NE(image.getPixelAt(240, top + 17), fill) << top;
    }
    EXPECT_NE(image.getPixelAt(240, 48), fill);
}

TEST(DeckControl, PlayButtonIsOlivePausedAndGreenPlaying)
{
    ControlDeck d;
    auto& play = d.deck->param(Turntable::playParam);
    TT_PlayPauseButton button(&play);
    button.setSize(30, 30);
    ASSERT_NE(dynamic_cast<StyleSheet*>(&button.getLookAndFeel()), nullptr);
    struct Case
    {
        float value;
        juce::Colour accent;
    };
    for (const auto& c :
         { Case { 0.0f, juce::Colours::olive }, Case { 1.0f, button.findColour(StyleSheet::greenColorId) } })
    {
        play.setValue(c.value);
        EXPECT_EQ(button.accentFor(c.value), c.accent);
        const auto image = paintOf(button);
        int coloured = 0;
        // Only the inner 14 by 14 pixels are sampled, and greyish or dark ones are skipped, as
        // their hue says little.
        for (int y = 8; y < 22; ++y)
            for (int x = 8; x < 22; ++x)
            {
                const auto px = image.getPixelAt(x, y);
                if (px.getSaturation() < 0.5f || px.getBrightness() < 0.3f)
                    continue;
                ++coloured;
                const float dh = std::abs(px.getHue() - c.accent.getHue());
                // Hue is a circle from 0 to 1: 0.99 and 0.01 differ by 0.98 directly but by 0.02
                // the short way round.
                EXPECT_LT(juce::jmin(dh, 1.0f - dh), 0.03f) << c.value << " at " << x << "," << y;
            }
        // Without enough coloured pixels the hue check above would pass on an empty picture.
        EXPECT_GT(coloured, 10) << c.value;
    }
}
