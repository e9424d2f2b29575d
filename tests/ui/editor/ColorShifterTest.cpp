/*
 * Tests the colour panel by moving its sliders and reading back the default style sheet and
 * off-screen paintings, so the palette is followed from slider to pixel. The fixture installs the
 * style sheet, stops the panel's timer and holds the panel through a SafePointer, because the
 * panel can delete itself. The focus check is then called by hand, in a real window, since
 * keyboard focus needs one.
 */
#include "support/ReviewImages.h"
#include "ui/editor/ColorShifter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// A panel of the window that paints itself in its palette panel colour, as the product's panels do.
struct PanelOfTheWindow : ColorShiftingComponent
{
    void paint(juce::Graphics& g) override
    {
        // The colour is looked up after this call at each paint, so a painting made right after a
        // slider change can show the new palette.
        refreshColors();
        g.fillAll(findColour(StyleSheet::panelColorId));
    }
};

float hueDistance(float a, float b)
{
    const auto d = std::abs(a - b);
    return juce::jmin(d, 1.0f - d);
}

StyleSheet& defaultSheet()
{
    StyleSheet::installAsDefault();
    // A cast to a reference throws if the default look-and-feel is of another type, so a wrong
    // set-up fails at once.
    return dynamic_cast<StyleSheet&>(juce::LookAndFeel::getDefaultLookAndFeel());
}
} // namespace

// Its panels are painted off screen; it deletes itself only from the focus check, which these tests call.
class ColorShifterTest : public ::testing::Test
{
protected:
    // The pointer is null once the panel has deleted itself, and deleting null does nothing.
    ~ColorShifterTest() override { delete shifter.getComponent(); }

    // The fixture tracks only the newest panel. A test that calls this more than once must delete
    // the earlier ones itself.
    ColorShifter& make(juce::Colour colour)
    {
        auto* made = new ColorShifter(colour);
        // Its own timer would run the focus check inside a pumped message loop, before the window has the
        // focus, and delete the panel under the test's reference.
        made->stopTimer();
        shifter = made;
        made->setSize(ColorShifter::defaultSize, ColorShifter::defaultSize);
        return *made;
    }

    // Initialised before the test body runs, so the style sheet is in place when the first panel
    // is built.
    StyleSheet& sheet = defaultSheet();
    juce::Component::SafePointer<ColorShifter> shifter;
};

TEST_F(ColorShifterTest, StartsFromTheGivenColourWithinTheSliderRangesAndLaysOutThreeRows)
{
    auto& panel = make(juce::Colour::fromHSV(0.4f, 0.9f, 0.99f, 1.0f));
    EXPECT_NEAR(panel.getHueSlider().getValue(), 0.4, 1e-3);
    // Saturation 0.9 and brightness 0.99 are pulled down to the slider limits 0.66 and 0.95. The
    // hue gets a wider tolerance because a colour keeps 8-bit channels, which shifts it slightly.
    EXPECT_NEAR(panel.getSaturationSlider().getValue(), 0.66, 1e-6);
    EXPECT_NEAR(panel.getBrightnessSlider().getValue(), 0.95, 1e-6);
    EXPECT_EQ(panel.getCurrentColour(), juce::Colours::black) << "nothing applied yet";

    EXPECT_EQ(panel.getHueSlider().getBounds(), juce::Rectangle<int>(10, 27, 130, 15));
    EXPECT_EQ(panel.getSaturationSlider().getBounds(), juce::Rectangle<int>(10, 74, 130, 15));
    EXPECT_EQ(panel.getBrightnessSlider().getBounds(), juce::Rectangle<int>(10, 122, 130, 15));
    EXPECT_TRUE(panel.isAlwaysOnTop());
    EXPECT_TRUE(panel.getWantsKeyboardFocus());

    // The lower limits: saturation 0.04 is raised to 0.1, and below, brightness 0.02 to 0.05.
    auto& pale = make(juce::Colour::fromHSV(0.4f, 0.04f, 0.5f, 1.0f));
    EXPECT_NEAR(pale.getSaturationSlider().getValue(), 0.1, 1e-6);
    auto& dark = make(juce::Colour::fromHSV(0.4f, 0.5f, 0.02f, 1.0f));
    EXPECT_NEAR(dark.getBrightnessSlider().getValue(), 0.05, 1e-6);
    // The third panel, dark, is the one the fixture still points to and deletes.
    delete &panel;
    delete &pale;
}

TEST_F(ColorShifterTest, EverySliderChangeRebuildsThePaletteAndTheWindowFollows)
{
    juce::Component window;
    window.setSize(400, 200);
    PanelOfTheWindow other;
    other.setBounds(200, 0, 200, 200);
    window.addAndMakeVisible(other);
    auto& panel = make(juce::Colour::fromHSV(0.1f, 0.5f, 0.4f, 1.0f));
    window.addAndMakeVisible(panel);

    struct Step
    {
        juce::Slider* slider;
        double value;
    };
    const Step steps[] = { { &panel.getHueSlider(), 0.3 },
                           { &panel.getHueSlider(), 0.65 },
                           { &panel.getSaturationSlider(), 0.3 },
                           { &panel.getBrightnessSlider(), 0.8 },
                           { &panel.getHueSlider(), 0.95 } };
    for (const auto& step : steps)
    {
        // A synchronous notification runs the listeners before setValue returns, so the result can
        // be checked without a message loop.
        step.slider->setValue(step.value, juce::sendNotificationSync);
        // The expected colour is built from the values read back, so it takes in the earlier steps
        // and any rounding the sliders apply.
        const auto expected = juce::Colour::fromHSV(static_cast<float>(panel.getHueSlider().getValue()),
                                                    static_cast<float>(panel.getSaturationSlider().getValue()),
                                                    static_cast<float>(panel.getBrightnessSlider().getValue()), 1.0f);
        EXPECT_EQ(panel.getCurrentColour(), expected);
        EXPECT_EQ(sheet.findColour(StyleSheet::baseColorId), expected);

        // The point (300, 100) is the middle of the other panel, which covers x from 200 to 400,
        // so it shows that a neighbour follows the change.
        const auto pixel = paintOf(window).getPixelAt(300, 100);
        const auto palettePanel = StyleSheet::buildPalette(expected).panel;
        EXPECT_LT(hueDistance(pixel.getHue(), palettePanel.getHue()), 0.06f) << step.value;
        EXPECT_NEAR(pixel.getBrightness(), palettePanel.getBrightness(), 0.08f) << step.value;
        if (step.slider == &panel.getHueSlider())
            ReviewImages::write(paintOf(panel).rescaled(300, 300), "colour-shifter-hue-" + juce::String(step.value));
    }
    // The window does not own the panel; the fixture deletes it later.
    window.removeChildComponent(&panel);
}

TEST_F(ColorShifterTest, TheRainbowUnderTheHueSliderMatchesTheHueAtEachPosition)
{
    auto& panel = make(juce::Colour::fromHSV(0.1f, 0.5f, 0.4f, 1.0f));
    const auto image = paintOf(panel);
    const auto& hue = panel.getHueSlider();
    for (const float position : { 0.15f, 0.5f, 0.85f })
    {
        // The strip spans the panel; the slider's thumb is at x = slider x + position * slider width.
        const int x = hue.getX() + juce::roundToInt(position * static_cast<float>(hue.getWidth()));
        // The strip is wider than the slider, so the expected hue is x over the panel width and
        // not the slider position. At position 0.5, x is 10 + 65 = 75 and the two agree, which is
        // checked separately below.
        const auto expected = static_cast<float>(x) / static_cast<float>(panel.getWidth());
        const auto pixel = image.getPixelAt(x, hue.getBottom() + 2);
        EXPECT_LT(hueDistance(pixel.getHue(), expected), 0.02f) << position;
        if (position == 0.5f)
        {
            EXPECT_LT(hueDistance(pixel.getHue(), 0.5f), 0.02f);
        }
    }
}

TEST_F(ColorShifterTest, ClosesAtTheFocusCheckAfterAnotherComponentTookTheFocus)
{
    juce::Component window;
    window.setBounds(100, 100, 400, 200);
    juce::TextEditor elsewhere;
    elsewhere.setBounds(200, 50, 150, 24);
    window.addAndMakeVisible(elsewhere);
    auto& panel = make(juce::Colour::fromHSV(0.1f, 0.5f, 0.4f, 1.0f));
    panel.setBounds(25, 0, 150, 150);
    window.addAndMakeVisible(panel);
    // A component can take the keyboard focus only while it is showing in a desktop window; the
    // pump below gives that window time to become active.
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    window.toFront(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

    panel.grabKeyboardFocus();
    panel.timerCallback();
    // An assertion that stops the test, because the next lines use the panel again.
    ASSERT_NE(shifter.getComponent(), nullptr) << "it keeps the focus";
    panel.getSaturationSlider().grabKeyboardFocus();
    panel.timerCallback();
    ASSERT_NE(shifter.getComponent(), nullptr) << "a child's focus is its own";

    elsewhere.grabKeyboardFocus();
    // This call deletes the panel, so the reference above dangles from here on and only the
    // SafePointer is used.
    shifter->timerCallback();
    EXPECT_EQ(shifter.getComponent(), nullptr);
    // Deletion also took the panel out of its parent, leaving the text editor.
    EXPECT_EQ(window.getNumChildComponents(), 1);
    window.removeFromDesktop();
}
