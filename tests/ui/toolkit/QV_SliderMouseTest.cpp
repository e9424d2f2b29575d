/*
 * Sends made-up mouse, focus, typing and menu events straight to a slider's handlers and reads the
 * outcome from the parameter behind it: its value, its gesture count and whether a gesture is
 * still open. Most tests use a fixture that binds one slider to one parameter, and its size
 * decides whether the slider acts as a knob or a bar. Menu choices enter through free callback
 * functions that take a result number and the slider. Link mode and the focused parameter live in
 * data shared across the process, and the link viewer hook is static, so a test that sets link
 * mode or the hook also puts it back.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/CapturedMessageWindows.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

using ToolkitEvents::at;
using ToolkitEvents::pressAndDrag;
using ToolkitEvents::with;

namespace
{
// The member order matters: the slider is built from the address of param, so param must come
// first and be destroyed after it. The default 60 x 60 gives a knob; tests pass a long, flat size
// to get a bar.
struct SliderOnParam
{
    explicit SliderOnParam(int w = 60, int h = 60) { slider.setSize(w, h); }

    int gestures() const { return param.getParam()->getGestureCount(); }

    juce::SharedResourcePointer<MySharedData> shared;
    MidiParam param { "Level", { 0.0f, 1.0f } };
    QV_Slider slider { &param };
};

// Runs through press, drag, release, Alt-press, double click and focus loss. It checks nothing
// itself: for a slider without a parameter, getting through it without a crash is the test.
void everyAction(QV_Slider& s)
{
    s.mouseDown(at(s, { 10, 10 }));
    s.mouseDrag(at(s, { 40, 10 }, juce::ModifierKeys::leftButtonModifier, juce::Point<float>(10, 10)));
    s.mouseUp(at(s, { 40, 10 }, juce::ModifierKeys::leftButtonModifier, juce::Point<float>(10, 10)));
    s.mouseDown(at(s, { 10, 10 }, with(juce::ModifierKeys::altModifier)));
    s.mouseDoubleClick(at(s, { 10, 10 }));
    s.focusLost(juce::Component::focusChangedDirectly);
}
} // namespace

TEST(QV_SliderMouseDown, WithoutAParameterTheControlIsNamedDashAndInert)
{
    juce::SharedResourcePointer<MySharedData> shared;
    QV_Slider unbound(nullptr);
    unbound.setSize(60, 60);
    EXPECT_EQ(unbound.getName(), "-");
    everyAction(unbound);

    // A parameter destroyed under the control leaves it inert as well.
    auto param = std::make_unique<MidiParam>("Gone", juce::NormalisableRange<float>(0.0f, 1.0f));
    QV_Slider orphan(param.get());
    orphan.setSize(60, 60);
    // The slider is not told of this; it has to find out by itself, and getMidiParam() then gives
    // null instead of a stale pointer.
    param.reset();
    everyAction(orphan);
    EXPECT_EQ(orphan.getMidiParam(), nullptr);
}

TEST(QV_SliderMouseDown, LinkModeOnlyMovesTheFocusedParameter)
{
    SliderOnParam f(200, 20);
    MidiParam other("Other", { 0.0f, 1.0f });
    // Focus starts on another parameter, so its move to the pressed one can be seen.
    f.shared->setFocusedParam(&other);
    f.shared->linkMode = true;

    // Outside link mode, a press at 150 of 200 px would set the bar to 0.75; here the value has to
    // stay 0.
    pressAndDrag(f.slider, { 150, 10 }, { 180, 10 });
    EXPECT_EQ(f.shared->getFocusedParam(), &f.param);
    EXPECT_EQ(f.param.getValue(), 0.0f);
    EXPECT_EQ(f.gestures(), 0);
    f.shared->linkMode = false;
}

TEST(QV_SliderMouseDown, AltClickResetsToTheDefaultInsideOneGesture)
{
    SliderOnParam f;
    f.param.setDefaultValue(0.0f, true); // the value already equals its default
    f.slider.mouseDown(at(f.slider, { 30, 30 }, with(juce::ModifierKeys::altModifier)));
    // The gesture is opened and closed by the press alone, with no mouseUp, and it counts even
    // though the value did not change.
    EXPECT_EQ(f.gestures(), 1);
    EXPECT_FALSE(f.param.isGesturing());

    f.param.setDefaultValue(0.5f, true);
    f.slider.mouseDown(at(f.slider, { 30, 30 }, with(juce::ModifierKeys::altModifier)));
    EXPECT_FLOAT_EQ(f.param.getValue(), 0.5f);
    EXPECT_EQ(f.gestures(), 2);
}

TEST(QV_SliderMouseDown, AClickWhileLearningIsArmedLearnsAgainInsteadOfChanging)
{
    CapturedMessageWindows windows;
    SliderOnParam f(200, 20);
    f.param.mapNextMidi();
    f.slider.mouseDown(at(f.slider, { 150, 10 }));

    EXPECT_TRUE(f.param.isMidiLearnEnabled());
    // Arming shows the first message and the click the second. The press at 150 would otherwise
    // have moved the bar to 0.75.
    EXPECT_EQ(windows.getMessages().size(), 2);
    EXPECT_EQ(windows.getMessages()[1], MidiLearner::waitingForMidiText);
    EXPECT_EQ(f.param.getValue(), 0.0f);
    EXPECT_EQ(f.gestures(), 0);
}

TEST(QV_SliderMouseDown, ButtonModeTogglesAndIgnoresDrags)
{
    SliderOnParam f;
    f.param.getParam()->buttonFlag = true;
    ASSERT_TRUE(f.slider.isButtonMode());

    f.slider.mouseDown(at(f.slider, { 30, 30 }));
    EXPECT_EQ(f.param.getValue(), 1.0f);
    // Puts the button at an in-between value. The next press gives 0, so 0.4 counts as on; it is
    // not rounded down to off and then switched on.
    f.param.updateValue(0.4f, false, 0.0);
    f.slider.mouseDown(at(f.slider, { 30, 30 }));
    EXPECT_EQ(f.param.getValue(), 0.0f);
    // On a knob, 30 px upwards would raise the value; in button mode it must stay where the press
    // left it.
    f.slider.mouseDrag(at(f.slider, { 30, 0 }, juce::ModifierKeys::leftButtonModifier, juce::Point<float>(30, 30)));
    EXPECT_EQ(f.param.getValue(), 0.0f);
    EXPECT_EQ(f.gestures(), 0);

    // A narrowed range is no button any more.
    f.param.setRange(0.0f, 0.5f);
    EXPECT_FALSE(f.slider.isButtonMode());
}

TEST(QV_SliderDrag, EachShapeMapsThePointerItsOwnWay)
{
    // Here press is the parameter's value before the mouse goes down, from and to are pointer
    // positions, and expected is the value after the drag.
    struct Case
    {
        const char* what;
        int w, h, style;
        float press;
        juce::Point<float> from, to;
        int mods;
        float expected;
    };
    // Knobs move relative to the old value, 300 px for the full range: 0.2 + 150 / 300 = 0.7, and
    // with Shift a tenth of that, 0.2 + 0.05. Bars take the pointer's position whatever the old
    // value was: x = 25 of 100 gives 0.25. Vertical ones count from the bottom: y = 15 of 20 gives
    // 1 - 0.75 = 0.25, and y = 20 of 80 gives 0.75.
    const Case cases[] = {
        { "rotary, 150 px right", 60, 60, 7, 0.2f, { 30, 30 }, { 180, 30 }, 0, 0.7f },
        { "rotary, up counts like right", 60, 60, 7, 0.2f, { 30, 30 }, { 30, -60 }, 0, 0.5f },
        { "rotary, fine with Shift",
          60,
          60,
          7,
          0.2f,
          { 30, 30 },
          { 180, 30 },
          juce::ModifierKeys::shiftModifier,
          0.25f },
        { "bar from a high press", 100, 20, 7, 0.9f, { 60, 10 }, { 25, 10 }, 0, 0.25f },
        { "bar from a low press", 100, 20, 7, 0.0f, { 60, 10 }, { 25, 10 }, 0, 0.25f },
        { "vertical style reads the height", 100, 20, 1, 0.0f, { 60, 10 }, { 60, 15 }, 0, 0.25f },
        { "twice as high as wide", 40, 80, 7, 0.0f, { 20, 70 }, { 20, 20 }, 0, 0.75f },
        { "clamped above 1", 100, 20, 7, 0.0f, { 60, 10 }, { 300, 10 }, 0, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SliderOnParam f(c.w, c.h);
        f.slider.style = c.style;
        f.param.updateValue(c.press, false, 0.0);
        // A side at least twice as long as the other makes a bar, which jumps to the pointer, so
        // the press goes straight to the target. Knobs need a press at from and a movement to to.
        if (c.w >= 2 * c.h || c.h >= 2 * c.w)
            f.slider.mouseDown(at(f.slider, c.to, with(c.mods)));
        else
            pressAndDrag(f.slider, c.from, c.to, with(c.mods));
        // For a knob this repeats a position already reached; it must not add the same distance a
        // second time.
        f.slider.mouseDrag(at(f.slider, c.to, with(c.mods), c.from));
        EXPECT_NEAR(f.param.getValue(), c.expected, 1e-5);
        f.slider.mouseUp(at(f.slider, c.to, with(c.mods), c.from));
        EXPECT_FALSE(f.param.isGesturing());
    }
}

TEST(QV_SliderDrag, InvertedControlsAndForcedKnobs)
{
    SliderOnParam f(100, 20);
    f.slider.inverted = true;
    f.slider.mouseDown(at(f.slider, { 25, 10 }));
    // The pointer at 25 of 100 px would give 0.25, and inverting turns it into 1 - 0.25.
    EXPECT_NEAR(f.param.getValue(), 0.75f, 1e-6);

    SliderOnParam knob(100, 20);
    // Without this, 100 x 20 would be a bar and jump to 0.8. As a knob it adds 30 / 300 to 0.5 and
    // ends at 0.6.
    knob.slider.forceKnob = true;
    knob.param.updateValue(0.5f, false, 0.0);
    pressAndDrag(knob.slider, { 50, 10 }, { 80, 10 });
    EXPECT_NEAR(knob.param.getValue(), 0.6f, 1e-6);
}

TEST(QV_SliderDrag, FocusLossEndsAnOpenGesture)
{
    SliderOnParam f;
    f.slider.mouseDown(at(f.slider, { 30, 30 }));
    EXPECT_TRUE(f.param.isGesturing());
    f.slider.focusLost(juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE(f.param.isGesturing());
    EXPECT_EQ(f.gestures(), 1);
}

TEST(QV_SliderTyping, OnlyPlainNumbersAreTaken)
{
    struct Case
    {
        const char* text;
        const char* format;
        float expected; // the plain value afterwards; it starts at 0.1
    };
    // With the format ":1" the number is the left side of a ratio: 4 gives 1 - 1/4 = 0.75, and 0,
    // which has no reciprocal, is refused. Refused text leaves 0.1 in place, while a valid number
    // outside the range is clamped: -2 gives 0 and 7 gives 1.
    const Case cases[] = {
        { "4", ":1", 0.75f }, { "4:1", ":1", 0.1f }, { "", ":1", 0.1f },  { "-", "", 0.1f },
        { ".", "", 0.1f },    { "0", ":1", 0.1f },   { "0.5", "", 0.5f }, { "12abc", "", 0.1f },
        { "-2", "", 0.0f },   { "7", "", 1.0f },     { "1e3", "", 0.1f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        SliderOnParam f;
        f.param.setDisplayFormat(c.format);
        f.param.setParamValue(0.1f);
        juce::TextEditor editor;
        editor.setText(c.text, false);
        // Called directly in place of the label closing its editor, so no window or keyboard focus
        // is needed.
        f.slider.editorHidden(&f.slider.getLabel(), editor);
        EXPECT_NEAR(f.param.getParamValue(), c.expected, 1e-6);
    }
}

TEST(QV_SliderTyping, ValueNamesMenuSetsWhatTheNameSpellsOrItsPlace)
{
    SliderOnParam numbers;
    // With true the names are read as numbers: "1/4" sets 0.25, although its place among four
    // names would give 1/3. The name "off" spells no number and gives 0.
    numbers.param.setValueLabels({ "off", "1/4", "1/2", "1" }, true);
    numbers.param.setParamValue(0.75f);
    enumMenuCallback(0, &numbers.slider); // dismissed
    EXPECT_FLOAT_EQ(numbers.param.getParamValue(), 0.75f);
    // Menu results count from 1 because 0 means dismissed, so 2 picks the second name.
    enumMenuCallback(2, &numbers.slider);
    EXPECT_FLOAT_EQ(numbers.param.getParamValue(), 0.25f);
    enumMenuCallback(1, &numbers.slider);
    EXPECT_FLOAT_EQ(numbers.param.getParamValue(), 0.0f);
    // One gesture for each of the two choices; the dismissed menu adds none.
    EXPECT_EQ(numbers.gestures(), 2);

    SliderOnParam words;
    words.param.setValueLabels({ "Off", "Low", "High" }, false);
    enumMenuCallback(2, &words.slider);
    // Words are spread evenly over the range by their place: the second of three gives (2 - 1) /
    // (3 - 1) = 0.5.
    EXPECT_FLOAT_EQ(words.param.getValue(), 0.5f);
    enumMenuCallback(4, &words.slider); // outside the list
    EXPECT_FLOAT_EQ(words.param.getValue(), 0.5f);

    SliderOnParam single;
    single.param.updateValue(0.6f, false, 0.0);
    single.param.setValueLabels({ "Only" }, false);
    enumMenuCallback(1, &single.slider);
    // With one name the same formula would divide by zero; the parameter goes to 0 instead.
    EXPECT_FLOAT_EQ(single.param.getValue(), 0.0f);
}

TEST(QV_SliderMenu, ResultsActOnTheParameter)
{
    CapturedMessageWindows windows;
    SliderOnParam f;

    myMenuCallback(0, &f.slider);
    myMenuCallback(221, &f.slider);
    EXPECT_TRUE(f.param.isMidiLearnEnabled());
    myMenuCallback(223, &f.slider);
    EXPECT_TRUE(f.param.isKeyLearnEnabled());
    EXPECT_TRUE(windows.getMessages().contains(MidiLearner::pressAnyKeyText));

    myMenuCallback(12, &f.slider);
    EXPECT_TRUE(f.param.isInverted());
    myMenuCallback(1120, &f.slider);
    EXPECT_TRUE(f.param.getParam()->debugFlag);
    myMenuCallback(60000 + 23, &f.slider);
    EXPECT_EQ(f.param.getParam()->getQProps(QuantizePitch).key, 11);

    // The link viewer goes through the screens' hook, and nowhere while none is installed.
    myMenuCallback(11, &f.slider);
    int opened = 0;
    QV_Slider::openLinkViewer = [&](juce::Component& c, MidiParam& p, juce::Point<int>, juce::Justification) {
        // Adds 1 only when the hook receives this very slider and its parameter, so 2 at the end
        // means that both the menu entry and the Ctrl-press passed the right ones.
        opened += &c == &f.slider && &p == &f.param;
    };
    myMenuCallback(11, &f.slider);
    f.slider.mouseDown(at(f.slider, { 30, 30 }, with(juce::ModifierKeys::ctrlModifier)));
    // The hook is static and its lambda refers to locals of this test, so it must be cleared
    // before they go out of scope.
    QV_Slider::openLinkViewer = nullptr;
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(f.gestures(), 0);
}

TEST(QV_SliderValues, InvertingSnappingAndProportionsGoThroughTheParameter)
{
    SliderOnParam f;
    auto& p = f.param;
    p.setRange(-100.0f, 24.0f);
    // Places 0 at half the travel; with an even spread over -100 to 24 the middle would be -38.
    p.setSkewFactorFromMidPoint(0.0);

    // Half the travel is the parameter's middle, 0 dB, not the middle of its numbers.
    EXPECT_NEAR(f.slider.proportionOfLengthToValue(0.5), 0.0, 1.0e-3);
    EXPECT_NEAR(f.slider.proportionOfLengthToValue(1.0), 24.0, 1.0e-4);
    // A proportion below 0 is clamped to the start of the range.
    EXPECT_NEAR(f.slider.proportionOfLengthToValue(-3.0), -100.0, 1.0e-4);

    // The 0.5 is read as half the travel, not as the plain value 0.5, so the result is 0. The call
    // also writes that value into the parameter, as the next two checks show.
    EXPECT_NEAR(f.slider.snapValue(0.5, juce::Slider::absoluteDrag), 0.0, 1.0e-3);
    EXPECT_NEAR(p.getParamValue(), 0.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ(p.getValue(), 0.5f);

    f.slider.toggleInverted();
    EXPECT_TRUE(p.isInverted());
    f.slider.toggleInverted();
    EXPECT_FALSE(p.isInverted());
    // The menu's "Invert" is the same toggle.
    myMenuCallback(QV_Slider::invertResult, &f.slider);
    EXPECT_TRUE(p.isInverted());
    EXPECT_EQ(f.gestures(), 0);
}

TEST(QV_SliderMenu, LinkingToAnOwnersParameterSharesItsValue)
{
    SliderOnParam f;
    ObjectWithParamArray owner;
    auto* target = owner.addParam(new MidiParam("Target", { 0.0f, 1.0f }));
    target->updateValue(0.3f, false, 0.0);
    f.slider.setParamObject(&owner);

    // The result minus paramMenuBase is the place in the owner's parameter list. The owner has one
    // entry, so 5 must change nothing and 0 picks the target.
    myMenuCallback(ParamLinkableComponent::paramMenuBase + 5, &f.slider); // no such parameter
    EXPECT_NE(f.param.getParam(), target->getParam());
    myMenuCallback(ParamLinkableComponent::paramMenuBase, &f.slider);
    // Linking makes both parameters use the same underlying value object, which is why the
    // target's 0.3 appears at once.
    EXPECT_EQ(f.param.getParam(), target->getParam());
    EXPECT_FLOAT_EQ(f.param.getValue(), 0.3f);
}

TEST(QV_SliderRefresh, NothingChangesBeforeTheControlIsOnAShownWindow)
{
    juce::SharedResourcePointer<MySharedData> shared;
    ObjectWithParamArray owner;
    SliderOnParam f;
    f.slider.setParamObject(&owner);
    f.param.setName("Renamed");

    // Makes the slider's name differ from the parameter's, so it shows whether a refresh took
    // effect.
    f.slider.setName("Old");
    f.slider.refreshUI(); // no window
    EXPECT_EQ(f.slider.getName(), "Old");

    // Makes the slider count as ready for as long as this object lives, without opening a window.
    RefreshReadiness::ScopedForce ready;
    f.slider.refreshUI();
    EXPECT_EQ(f.slider.getName(), "Renamed");
    EXPECT_EQ(f.slider.getLabel().getText(), "Renamed");
}
