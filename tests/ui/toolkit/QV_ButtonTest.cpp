/*
 * Checks a button bound to a parameter: what presses do to its value and gestures, when it glows,
 * and how its face and colours are drawn. ButtonOnParam joins the two and passes mouse events
 * straight to the button's handlers, so those tests need no window. Values are set through
 * updateValue, as MIDI would, and read back from the parameter. The glow is read after refreshUI,
 * while faces are compared as images painted by paintOf.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/CapturedMessageWindows.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/ToolkitEvents.h"

using ToolkitEvents::at;

namespace
{
struct ButtonOnParam
{
    // A momentary button is on while held; with false it toggles on each press.
    explicit ButtonOnParam(bool momentary = false)
    {
        button.setMidiParam(&param);
        button.setAsButton(momentary);
        button.setSize(60, 30);
    }
    void press(juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        button.mouseDown(at(button, { 10, 10 }, mods));
    }
    void release(juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        button.mouseUp(at(button, { 10, 10 }, mods));
    }

    // Members are destroyed in reverse order: the button goes first, then the parameter it points
    // to, and the shared data last.
    juce::SharedResourcePointer<MySharedData> shared;
    MidiParam param { "Power", { 0.0f, 1.0f } };
    QV_Button button { nullptr };
};

juce::Image paintOf(QV_Button& b)
{
    juce::Image image(juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g(image);
    // Calls paint alone, so a component effect such as the glow is not part of the image.
    b.paint(g);
    return image;
}
} // namespace

TEST(QV_Button, AMomentaryButtonSetByMidiTurnsOffOnPressAndStaysOff)
{
    ButtonOnParam f(true);
    // The value is 1 before the mouse is involved, so the press has to turn it off, and the
    // release must not bring it back.
    f.param.updateValue(1.0f, false, 0.0); // as MIDI left it
    f.press();
    EXPECT_EQ(f.param.getValue(), 0.0f);
    EXPECT_TRUE(f.param.isGesturing());
    f.release();
    EXPECT_EQ(f.param.getValue(), 0.0f);
    EXPECT_FALSE(f.param.isGesturing());

    // From off it is on exactly while held.
    f.press();
    EXPECT_EQ(f.param.getValue(), 1.0f);
    f.release();
    EXPECT_EQ(f.param.getValue(), 0.0f);
    // Two presses and two releases make two gestures, one per pair.
    EXPECT_EQ(f.param.getParam()->getGestureCount(), 2);
}

TEST(QV_Button, AToggleFlipsOnEachPressAndOnClickSeesTheNewValue)
{
    ButtonOnParam f;
    float seen = -1.0f;
    f.button.onClick = [&] { seen = f.param.getValue(); };
    // 0.4 is neither off nor fully on. It counts as on, so the first press takes it to 0.
    f.param.updateValue(0.4f, false, 0.0);
    f.press();
    f.release();
    EXPECT_EQ(f.param.getValue(), 0.0f);
    EXPECT_EQ(seen, 0.0f);
    // There is no release after this press, so seen turning to 1 shows that onClick runs on the
    // press, after the value has changed.
    f.press();
    EXPECT_EQ(seen, 1.0f);
    EXPECT_EQ(f.shared->getFocusedParam(), &f.param);
}

TEST(QV_Button, MenuClicksAndKeysLeaveTheValue)
{
    ButtonOnParam f;
    // A right click, and a left click with ctrl held, count as menu clicks: neither changes the
    // value or opens a gesture.
    for (auto mods : { juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier),
                       juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) })
    {
        f.press(mods);
        f.release(mods);
    }
    EXPECT_EQ(f.param.getValue(), 0.0f);
    EXPECT_EQ(f.param.getParam()->getGestureCount(), 0);

    f.button.addShortcut(juce::KeyPress('a'));
    // The repeated key and the empty KeyPress are both refused, which leaves one shortcut of three
    // calls.
    f.button.addShortcut(juce::KeyPress('a'));
    f.button.addShortcut(juce::KeyPress());
    EXPECT_EQ(f.button.getShortcuts().size(), 1);
    // Even for a registered shortcut the handler returns false, so the key is not consumed, and
    // the value stays.
    EXPECT_FALSE(f.button.keyPressed(juce::KeyPress('a'), &f.button));
    EXPECT_EQ(f.param.getValue(), 0.0f);

    // Collects the message window that waitForKeyPress opens, so its text can be read.
    CapturedMessageWindows windows;
    f.button.waitForKeyPress();
    EXPECT_EQ(windows.getMessages(), juce::StringArray("Please Press a Key"));
}

TEST(QV_Button, GlowsForLearningAndModulation)
{
    RefreshReadiness::ScopedForce ready;
    const CapturedMessageWindows windows;

    ButtonOnParam learning, mapped, modulated;
    learning.button.refreshUI();
    EXPECT_EQ(learning.button.getComponentEffect(), nullptr);

    // Waiting for MIDI with nothing mapped glows green; the next case, waiting with a mapping
    // already there, glows orange.
    learning.param.mapNextMidi();
    learning.button.refreshUI();
    EXPECT_EQ(learning.button.getGlow().getColour(), juce::Colours::green);
    EXPECT_EQ(learning.button.getComponentEffect(), &learning.button.getGlow());

    MidiMessageParsed controller(juce::MidiMessage::controllerEvent(1, 20, 64), "dev");
    mapped.param.mapMidiCommand(controller);
    mapped.param.mapNextMidi();
    mapped.button.refreshUI();
    EXPECT_EQ(mapped.button.getGlow().getColour(), juce::Colours::orange);

    modulated.param.setModValue(0.2f);
    modulated.button.refreshUI();
    const auto outline = StyleSheet::paletteColour(modulated.button, StyleSheet::outlineColorId, juce::Colours::grey);
    // Modulation glows in the colour halfway between the button's outline and blue.
    EXPECT_EQ(modulated.button.getGlow().getColour(), outline.interpolatedWith(juce::Colours::blue, 0.5f));
    modulated.param.setModValue(0.0f);
    modulated.button.refreshUI();
    // Back at zero modulation the effect is taken off again, not merely recoloured.
    EXPECT_EQ(modulated.button.getComponentEffect(), nullptr);
}

TEST(QV_Button, PaintsItsFaceIconOrNameInTheParametersColour)
{
    ButtonOnParam f;
    f.param.getParam()->setColor(juce::Colours::red, true);

    // At 9 px wide the button paints nothing, whether off or on.
    f.button.setSize(9, 40);
    for (auto v : { 0.0f, 1.0f })
    {
        f.param.updateValue(v, false, 0.0);
        const auto image = paintOf(f.button);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0);
    }

    // Without an icon the name is drawn; with an on-icon the on state draws that path.
    f.button.setSize(80, 40);
    // The value stays at 1 for all three images, so differences between them come from the icon
    // paths.
    f.param.updateValue(1.0f, false, 0.0);
    const auto named = paintOf(f.button);
    juce::Path square, cross;
    square.addRectangle(0.0f, 0.0f, 10.0f, 10.0f);
    cross.addLineSegment({ 0.0f, 0.0f, 10.0f, 10.0f }, 1.0f);
    f.param.getParam()->setIconPath(square);
    f.param.getParam()->setOnIconPath(cross);
    const auto withOnIcon = paintOf(f.button);
    // An empty on-icon path removes it, and the on state falls back to the ordinary icon.
    f.param.getParam()->setOnIconPath({});
    const auto withIcon = paintOf(f.button);
    // Stops at the first differing pixel. Both images must have the same size, since the loops
    // follow a alone.
    const auto differs = [](const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE(differs(named, withIcon));
    EXPECT_TRUE(differs(withIcon, withOnIcon));
}

TEST(QV_Button, NeighbouringFacesDifferSlightlyInHue)
{
    juce::SharedResourcePointer<MySharedData> shared;
    juce::Component panel;
    panel.setSize(400, 100);
    MidiParam p("Same", { 0.0f, 1.0f });
    p.getParam()->setColor(juce::Colours::teal, true);
    p.updateValue(1.0f, false, 0.0);
    // Both buttons share one parameter and get the same colours and size, so their place in the
    // panel is what sets them apart.
    QV_Button left(&p), right(&p);
    for (auto* b : { &left, &right })
    {
        b->setColour(juce::TextButton::buttonOnColourId, juce::Colour::fromHSV(0.3f, 1.0f, 1.0f, 1.0f));
        panel.addAndMakeVisible(b);
    }
    left.setBounds(0, 0, 60, 40);
    right.setBounds(150, 0, 60, 40);
    // x = 30 is the middle of the 60 px face and y = 2 is near its top edge, away from the name in
    // the middle.
    const auto hueAt = [](QV_Button& b) { return paintOf(b).getPixelAt(30, 2).getHue(); };
    EXPECT_NEAR(hueAt(right) - hueAt(left), 0.01f, 0.003f);
}

TEST(QV_Button, OffColoursAreDesaturatedAndTheOffColourFlagTurnsThem)
{
    ButtonOnParam f;
    // Hue 0.6, saturation 1 and brightness 0.9 are the starting figures for the expectations
    // below.
    const auto colour = juce::Colour::fromHSV(0.6f, 1.0f, 0.9f, 1.0f);
    f.param.getParam()->setColor(colour, true);

    f.param.updateValue(1.0f, false, 0.0);
    const auto on = f.button.getContentColour(true);
    EXPECT_NEAR(on.getSaturation(), 1.0f, 0.01f);
    EXPECT_NEAR(f.button.getContentColour(false).getSaturation(), 0.33f, 0.01f); // a name is never vivid

    f.param.updateValue(0.0f, false, 0.0);
    const auto off = f.button.getContentColour(true);
    // Switching off cuts the saturation from 1.0 to 0.3 and leaves the hue alone.
    EXPECT_NEAR(off.getSaturation(), 0.3f, 0.01f);
    EXPECT_NEAR(off.getHue(), on.getHue(), 0.01f);

    f.param.setOffColourFlag(true);
    const auto flagged = f.button.getContentColour(true);
    // With the flag set, the off colour moves from the given hue 0.6 to 0.7, and its brightness is
    // 0.8 against the given 0.9.
    EXPECT_NEAR(flagged.getHue(), 0.7f, 0.01f);
    EXPECT_NEAR(flagged.getBrightness(), 0.8f, 0.01f);
}
