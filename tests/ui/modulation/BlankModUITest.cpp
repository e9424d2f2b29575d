// The type selector of a blank source: its grid, its buttons' drawing, and a pick inside and outside a strip.
#include "modulation/sources/AudioMod.h"
#include "modulation/sources/WaveGenMod.h"
#include "ui/modulation/BlankModUI.h"
#include "ui/modulation/AudioModUI.h"
#include "ui/modulation/ModStripFixture.h"

namespace
{
// The order is that of the selectors: the tests below pick a type by its index here, such as 1 for
// "lfo" and 2 for "Audio".
const char* const texts[] = { "adsr", "lfo", "Audio", "env fol", "Seq", "Curve" };
} // namespace

TEST(BlankModUI, TheGridFitsThePanelAndIsCentred)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> first, last;
    };
    // Three columns and two rows with 4 pixel gaps; the smaller fit sets the side. For 242 x 186
    // that is (242 - 8) / 3 = 78 against 91 by height. The grid is then 160 high and starts at
    // (186 - 160) / 2 = 13, with the second row at 13 + 82 = 95.
    const Case cases[] = {
        { 242, 186, { 0, 13, 78, 78 }, { 164, 95, 78, 78 } },
        // Wide and flat: the height sets the side ((100 - 4) / 2 = 48), centred across.
        { 400, 100, { 124, 0, 48, 48 }, { 228, 52, 48, 48 } },
        // Tall and narrow: the width sets it ((98 - 8) / 3 = 30), centred down.
        { 98, 300, { 0, 118, 30, 30 }, { 68, 152, 30, 30 } },
    };
    AutoMod::Ptr source(new AutoMod());
    BlankModUI panel(source);
    ASSERT_EQ(panel.getNumSelectors(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(panel.getSelector(i)->getButtonText(), texts[i]);
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(juce::String(tc.w) + " x " + juce::String(tc.h));
        panel.setSize(tc.w, tc.h);
        EXPECT_EQ(panel.getSelector(0)->getBounds(), tc.first);
        EXPECT_EQ(panel.getSelector(5)->getBounds(), tc.last);
    }
    // Back to the first size, to check a neighbour across and the start of the second row: one
    // step is 78 + 4 = 82.
    panel.setSize(242, 186);
    EXPECT_EQ(panel.getSelector(1)->getX(), 82);
    EXPECT_EQ(panel.getSelector(3)->getY(), 95);
}

TEST(BlankModUI, CurveDrawsTheEnvelopeFollowersIconAndSmallButtonsDrawNothing)
{
    AutoMod::Ptr source(new AutoMod());
    BlankModUI panel(source);
    // Comparing the paths as text shows that both selectors use the same outline; the check on
    // selector 1 shows that the icons are not all alike.
    EXPECT_EQ(panel.getSelector(5)->getIcon().getPath().toString(),
              panel.getSelector(3)->getIcon().getPath().toString());
    EXPECT_NE(panel.getSelector(1)->getIcon().getPath().toString(),
              panel.getSelector(3)->getIcon().getPath().toString());
    EXPECT_EQ(panel.getSelector(0)->getSourceColour(), source->getColour());

    auto& button = *panel.getSelector(0);
    // One side just under the limit of 20 pixels and one well above it. The image starts
    // transparent, so any pixel with alpha means that something was drawn.
    for (int side : { 19, 60 })
    {
        button.setSize(side, side);
        juce::Image image(juce::Image::ARGB, side, side, true);
        juce::Graphics g(image);
        button.paint(g);
        bool drawn = false;
        for (int y = 0; y < side && ! drawn; ++y)
            for (int x = 0; x < side && ! drawn; ++x)
                drawn = image.getPixelAt(x, y).getAlpha() > 0;
        EXPECT_EQ(drawn, side >= 20);
    }
}

TEST(BlankModUI, OutsideAStripAPickDoesNothing)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* plugin = dynamic_cast<InternalPlugin*>(processor.get());
    ASSERT_NE(plugin, nullptr);
    // The caller owns the editor it gets here. It is declared after the processor and so is
    // destroyed before it.
    std::unique_ptr<juce::Component> panel(plugin->getModSource(0)->getEditor());
    auto* blank = dynamic_cast<BlankModUI*>(panel.get());
    ASSERT_NE(blank, nullptr);
    // The click arrives as a message, so the type is checked after the pump.
    blank->getSelector(1)->triggerClick();
    ProcessorFixture::pumpMessages(50);
    EXPECT_EQ(plugin->getModSource(0)->getType(), AutoMod::NONE);
}

using BlankModUIInAStrip = ModStripFixture;

TEST_F(BlankModUIInAStrip, AudioMakesAnAudioSourceWhoseEditorTheContainerHosts)
{
    auto& row = openStrip();
    auto* c = row.getContainer(0);
    auto* blank = dynamic_cast<BlankModUI*>(c->getEditor());
    ASSERT_NE(blank, nullptr);
    // The pick replaces the source and with it the container's editor, so both are fetched again
    // below and the old panel pointer is not used any more.
    click(*blank->getSelector(2));
    settle(150);
    auto* audio = dynamic_cast<AudioMod*>(plugin->getModSource(0));
    ASSERT_NE(audio, nullptr);
    // The container, its editor and the plug-in's list must all refer to the same new source.
    EXPECT_EQ(c->getSource(), audio);
    auto* editor = dynamic_cast<AudioModUI*>(c->getEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getSource(), audio);
    EXPECT_TRUE(c->hasValidEditor());
}

TEST_F(BlankModUIInAStrip, AButtonTooSmallToDrawStillTakesTheClick)
{
    auto& row = openStrip();
    auto* c = row.getContainer(0);
    auto* blank = dynamic_cast<BlankModUI*>(c->getEditor());
    ASSERT_NE(blank, nullptr);
    auto& lfo = *blank->getSelector(1);
    // 12 pixels is below the drawing limit of 20, so the button is blank but still has an area to
    // hit; the click goes to its middle.
    lfo.setBounds(lfo.getX(), lfo.getY(), 12, 12);
    click(lfo, { 6, 6 });
    settle(150);
    EXPECT_NE(dynamic_cast<WaveGenMod*>(plugin->getModSource(0)), nullptr);
}
