// The plain panel of a built-in effect, on the tremolo (four parameters in its array).
#include "effects/modulation/TremoloProcessor.h"
#include "support/PeerMouse.h"
#include "support/ReviewImages.h"
#include "ui/rack/InternalPluginPanel.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

// Installs the style sheet before the test body runs and holds the tremolo as a member. Panels are
// locals of the test bodies, so they are destroyed before the processor they show.
class InternalPluginPanelTest : public ::testing::Test
{
protected:
    InternalPluginPanelTest() { StyleSheet::installAsDefault(); }

    // The panel's own paint, without its knobs.
    static juce::Image ownPaintOf(InternalPluginPanel& panel)
    {
        juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g(image);
        panel.paint(g);
        return image;
    }

    RefreshReadiness::ScopedForce ready;
    TremoloProcessor tremolo;
};
} // namespace

TEST_F(InternalPluginPanelTest, AColumnOfKnobsAsFarAsTheHeightAllows)
{
    ASSERT_GE(tremolo.getParameters().size(), 4);
    InternalPluginPanel panel(&tremolo);

    panel.setSize(90, 300);
    ASSERT_EQ(panel.getNumKnobs(), 4);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        // A knob is two thirds of the panel's width and centred: 90 gives 60 at x 15. The column
        // starts at y 20 with 2 pixels between knobs, so the fourth runs from 206 to 266 and still
        // fits into 300.
        EXPECT_EQ(panel.getKnob(i)->getBounds(), R(15, 20 + 62 * i, 60, 60));
        EXPECT_TRUE(panel.getKnob(i)->isVisible());
        EXPECT_EQ(panel.getKnob(i)->getMidiParam(), tremolo.getMidiParam(i));
    }
    EXPECT_TRUE(panel.getButton().getBounds().isEmpty()) << "the button is not placed";

    // Wider than tall: made square, then laid out once for the square.
    panel.setSize(120, 60);
    // The height is raised to the width, not the width cut. The knob is now 80 high and ends at
    // 100, which leaves no room for a second one in 120.
    EXPECT_EQ(panel.getBounds(), R(0, 0, 120, 120));
    EXPECT_EQ(panel.getKnob(0)->getBounds(), R(20, 20, 80, 80));
    for (int i = 1; i < panel.getNumKnobs(); ++i)
        EXPECT_FALSE(panel.getKnob(i)->isVisible()) << i;

    // The first knob ends at 80; the second would run from 82 to 142, past the height of 100, so
    // it is hidden but not deleted.
    panel.setSize(90, 100);
    EXPECT_EQ(panel.getNumKnobs(), 4) << "knobs are kept, not made again";
    EXPECT_TRUE(panel.getKnob(0)->isVisible());
    for (int i = 1; i < panel.getNumKnobs(); ++i)
        EXPECT_FALSE(panel.getKnob(i)->isVisible()) << i;

    panel.setSize(90, 300);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(panel.getKnob(i)->isVisible()) << "shown again: " << i;
}

TEST_F(InternalPluginPanelTest, TheNameIsDrawnInTheTextColourInTheTopStrip)
{
    InternalPluginPanel panel(&tremolo);
    panel.setSize(90, 300);
    // A pure green, so that the pixels of the name can be told from the rest of the panel by
    // colour alone.
    const auto text = juce::Colour(0xff00ff00);
    panel.setColour(StyleSheet::textColorId, text);
    const auto image = ownPaintOf(panel);

    int inside = 0, outside = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // The limits let slightly blended edge pixels of the letters count too. Rows 3 to 17
            // are the title strip; a single green pixel elsewhere fails the test.
            if (c.getGreen() > 200 && c.getRed() < 120 && c.getBlue() < 120)
                ++(y >= 3 && y < 18 ? inside : outside);
        }
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);

    // A panel whose effect is gone still paints, without a name.
    auto gone = std::make_unique<TremoloProcessor>();
    InternalPluginPanel orphan(gone.get());
    orphan.setSize(90, 300);
    // The processor goes while the panel still exists. The panel must then report a null effect,
    // and both painting and a new layout have to cope with that.
    gone.reset();
    EXPECT_EQ(orphan.getEffect(), nullptr);
    ownPaintOf(orphan);
    orphan.setSize(90, 400);
}

TEST_F(InternalPluginPanelTest, TheFillBrightensWhileTheMouseIsOverThePanel)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    juce::Component window;
    window.setBounds(100, 100, 200, 320);
    InternalPluginPanel panel(&tremolo);
    window.addAndMakeVisible(panel);
    panel.setBounds(10, 10, 90, 300);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    PeerMouse::pump(50);

    // Sends a move with no button held, then runs the message loop so that the hover state has
    // caught up before it is read.
    const auto moveTo = [](juce::Component& c, juce::Point<int> local) {
        PeerMouse::send(c, local, {});
        PeerMouse::pump(30);
    };
    const juce::Point<int> probe(6, 290); // below the knobs, inside the outline
    // The panel ends at x 100 of the window, so x 190 is clear of it. Starting there gives an
    // unhovered colour to compare with, wherever the real pointer was.
    moveTo(window, { 190, 5 });
    ASSERT_FALSE(panel.isHovered());
    const auto plain = ownPaintOf(panel).getPixelAt(probe.x, probe.y);

    moveTo(panel, probe);
    ASSERT_TRUE(panel.isHovered());
    const auto hovered = ownPaintOf(panel).getPixelAt(probe.x, probe.y);
    // The brightness is divided by below, and a nearly black pixel would make the ratio of 1.3
    // meaningless.
    ASSERT_GT(plain.getBrightness(), 0.05f);
    EXPECT_NEAR(hovered.getBrightness() / plain.getBrightness(), 1.3f, 0.05f)
        << plain.toDisplayString(true) << " " << hovered.toDisplayString(true);

    // Over a knob is still over the panel; out of the window is not.
    auto& knob = *panel.getKnob(0);
    moveTo(knob, knob.getLocalBounds().getCentre());
    EXPECT_TRUE(panel.isHovered());
    moveTo(panel, probe);
    EXPECT_TRUE(panel.isHovered());
    moveTo(window, { 190, 5 });
    EXPECT_FALSE(panel.isHovered());
    window.removeFromDesktop();
}

TEST_F(InternalPluginPanelTest, ReviewImageOnTheTremolo)
{
    juce::Component background;
    background.setSize(90, 300);
    InternalPluginPanel panel(&tremolo);
    background.addAndMakeVisible(panel);
    panel.setSize(90, 300);
    // Twice the panel's 90 by 300, matching the scale of 2 set on the graphics context below.
    juce::Image image(juce::Image::ARGB, 180, 600, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff202428));
    g.addTransform(juce::AffineTransform::scale(2.0f));
    // Unlike a plain paint() call, this draws the knobs as well, so the written image shows the
    // whole panel.
    panel.paintEntireComponent(g, false);
    EXPECT_TRUE(ReviewImages::write(image, "internal-plugin-panel-tremolo").existsAsFile());
}
