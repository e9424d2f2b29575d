/*
 * Drives the parameter editor with real mouse input on real windows and checks what reaches the
 * parameter: its range, its controller mappings and their fine flags. The fixture makes the whole
 * plug-in, opens deck 0's "Friction" to its full range and opens the editor through the slider's
 * menu callback. Tests then go through open(), the drag, select and learn helpers, and read the
 * result from param. The last test carries a narrowed range through the saved state into a
 * separately hosted VST3 instance. Without a display the fixture skips its tests.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/PeerMouse.h"
#include "support/ProcessorFixture.h"
#include "support/ReviewImages.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/ParameterEditor.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <memory>

// Declared here so that the fixture can make the plug-in and deliver a menu result by direct
// calls.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
void myMenuCallback(int result, QV_Slider* slider);

namespace
{
// The plug-in as a host makes it, with the parameter editor of deck 0's "Friction" opened as the slider's
// menu opens it, in its overlay.
class ParameterEditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! PeerMouse::hasDisplay())
            GTEST_SKIP() << "no display";
        // While a test runs, the foreground question is answered with yes, whatever window is
        // really in front. The replaced test is kept so that TearDown can put it back.
        previousTest = SettingsWindow::setForegroundTest([] { return true; });
        processor.reset(createPluginFilter());
        param = deck().getMidiParam(frictionIndex());
        // Opens the current range fully, so drags start from the same state whatever range the
        // processor came up with.
        const auto& maxRange = param->getMaxRange();
        param->setRange(maxRange.start, maxRange.end);
        slider = std::make_unique<QV_Slider>(param);
    }

    void TearDown() override
    {
        // Windows close first and pending messages run while the parameter still exists. The
        // slider, which was given the raw param pointer, goes before the processor that supplied
        // it.
        SettingsWindow::closeAllSettingsWindows();
        PeerMouse::pump(20);
        slider.reset();
        processor.reset();
        SettingsWindow::setForegroundTest(previousTest);
    }

    // The cast to a reference throws std::bad_cast if the factory made some other processor type.
    Turntable& deck() { return *dynamic_cast<VantorelProcessor&>(*processor).getTurntableManager().getTurntable(0); }

    // Searches by name, so the tests do not depend on where the parameter stands in the deck. The
    // first match wins, and -1 means there is none.
    int frictionIndex()
    {
        for (int i = 0; i < deck().getNumParams(); ++i)
            if (deck().getMidiParam(i)->getName() == "Friction")
                return i;
        return -1;
    }

    // The callback returns nothing, so the new window is found by walking the desktop for the
    // first Screen. Its content is stored in window and the editor inside that is returned; a
    // failed cast or no Screen gives null, which callers assert on before going further.
    ParameterEditor* open()
    {
        // Passes the result a menu choice would give, without showing a menu.
        myMenuCallback(QV_Slider::parameterEditorResult, slider.get());
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* s = dynamic_cast<Screen*>(desktop.getComponent(i)))
            {
                screen = s;
                window = dynamic_cast<SettingsWindow*>(s->getContent());
                return window != nullptr ? dynamic_cast<ParameterEditor*>(window->getContent()) : nullptr;
            }
        return nullptr;
    }

    // Presses a thumb of the range slider and drags it to a proportion of the slider's track.
    static void dragThumb(juce::Slider& s, double fromValue, double toProportion)
    {
        // Half the height keeps the pointer on the track's middle line, where the thumbs are.
        const auto y = s.getHeight() / 2;
        const auto from = juce::roundToInt(s.getPositionOfValue(fromValue));
        // Goes from proportion to value to pixel, so a skewed slider scale is followed. Rounding
        // to a whole pixel means the thumb lands near toProportion, not exactly on it.
        const auto to = juce::roundToInt(s.getPositionOfValue(s.proportionOfLengthToValue(toProportion)));
        PeerMouse::press(s, { from, y });
        // The halfway stop makes the drag arrive as two moves instead of one jump.
        PeerMouse::dragTo(s, { (from + to) / 2, y });
        PeerMouse::dragTo(s, { to, y });
        PeerMouse::release(s, { to, y });
    }

    // Turns a proportion into the parameter's own units through its range, skew included. On a
    // linear range of 0 to 10, 0.25 would give 2.5.
    float plainAt(float proportion) const { return param->getNormalisableRange().convertFrom0to1(proportion); }

    // Puts the message into the shared recent list and clicks near the top of the monitor, so it
    // relies on the newest message being shown there. The assertion confirms the right one was
    // picked, but on failure it leaves this helper and not the calling test.
    static void selectInMonitor(MidiMonitor& monitor, const juce::MidiMessage& m)
    {
        juce::SharedResourcePointer<MySharedData> shared;
        shared->getRecentMidi().add(m);
        monitor.mouseDown(ToolkitEvents::at(monitor, { 20.0f, 5.0f }));
        ASSERT_EQ(monitor.getSelectedMessage().getDescription(), m.getDescription());
    }

    // Takes whatever message the monitor has selected, so selectInMonitor has to come first.
    static void learn(ParameterEditor& editor)
    {
        auto& button = editor.getLearnButton();
        PeerMouse::click(button, button.getLocalBounds().getCentre());
    }

    SettingsWindow::ForegroundTest previousTest;
    std::unique_ptr<juce::AudioProcessor> processor;
    // Not owned here: it comes from the processor's deck and must not be used after processor is
    // reset.
    MidiParam* param = nullptr;
    std::unique_ptr<QV_Slider> slider;
    // Safe pointers become null when the window is deleted, so neither keeps it alive.
    juce::Component::SafePointer<Screen> screen;
    juce::Component::SafePointer<SettingsWindow> window;
};
} // namespace

TEST_F(ParameterEditorFixture, TheMenuResultOpensTheEditorInAParameterWindow)
{
    ASSERT_GE(frictionIndex(), 0);
    auto* editor = open();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(window->getTitle(), "Parameter");
    EXPECT_EQ(window->getWidth(), 533);
    EXPECT_EQ(window->getHeight(), 532);
    EXPECT_EQ(editor->getWidth(), 420);
    EXPECT_EQ(editor->getHeight(), 400);
    EXPECT_EQ(editor->getRangeSlider().getBounds(), juce::Rectangle<int>(10, 10, 100, 20));
    EXPECT_EQ(editor->getLearnButton().getBounds(), juce::Rectangle<int>(10, 100, 60, 20));
    EXPECT_EQ(editor->getLearnButton().getButtonText(), "learn");
    EXPECT_EQ(editor->getMonitor().getBounds(), juce::Rectangle<int>(4, 120, 202, 200));
    EXPECT_EQ(editor->getMapList().getBounds(), juce::Rectangle<int>(210, 120, 202, 200));
    // The slider's scale is the maximum range, within which the drags narrow the current range.
    EXPECT_DOUBLE_EQ(editor->getRangeSlider().getMinimum(), param->getMaxRange().start);
    EXPECT_DOUBLE_EQ(editor->getRangeSlider().getMaximum(), param->getMaxRange().end);
}

TEST_F(ParameterEditorFixture, DragsNarrowTheRangeButNeverEmptyOrInvertIt)
{
    auto* editor = open();
    ASSERT_NE(editor, nullptr);
    auto& s = editor->getRangeSlider();
    // Scales the tolerances below, so 1.0e-4f means a ten-thousandth of the maximum range whatever
    // the parameter's units.
    const auto width = param->getMaxRange().end - param->getMaxRange().start;

    dragThumb(s, s.getMinValue(), 0.5);
    // The expected value is worked out from where the thumb really landed, since the drag stops on
    // whole pixels. The slider is 100 px wide, so 0.03 allows for roughly three of them.
    const auto lo = (float) s.valueToProportionOfLength(s.getMinValue());
    EXPECT_NEAR(lo, 0.5f, 0.03f);
    EXPECT_NEAR(param->getCurrentRange().start, plainAt(lo), 1.0e-4f * width);

    // The maximum thumb dragged below the minimum (which the slider pushes along): a range of 1 % of the
    // maximum range from the minimum thumb.
    dragThumb(s, s.getMaxValue(), 0.1);
    // The minimum thumb has been pushed down from about 0.5 to about 0.1. If it stands at 0.10,
    // the range must end at 0.11.
    const auto pushed = (float) s.valueToProportionOfLength(s.getMinValue());
    const auto& range = param->getNormalisableRange();
    EXPECT_NEAR(param->getCurrentRange().start, plainAt(pushed), 1.0e-4f * width);
    EXPECT_NEAR(range.convertTo0to1(param->getCurrentRange().end) - range.convertTo0to1(param->getCurrentRange().start),
                0.01f, 1.0e-4f);

    // The minimum thumb at the far right stops at 0.99.
    s.setMaxValue(s.getMaximum(), juce::dontSendNotification);
    dragThumb(s, s.getMinValue(), 1.0);
    // Dragged to 1.0, the start is held at 0.99, which leaves the last 1 % as the range.
    EXPECT_NEAR(param->getCurrentRange().start, plainAt(0.99f), 1.0e-4f * width);

    // The maximum never goes below 0.1.
    s.setMinValue(s.getMinimum(), juce::dontSendNotification);
    dragThumb(s, s.getMaxValue(), 0.0);
    EXPECT_NEAR(param->getCurrentRange().end, plainAt(0.1f), 1.0e-4f * width);

    // Thumbs moved in code change nothing.
    const auto before = param->getCurrentRange();
    // Listeners are notified here, so an unchanged range shows that the editor ignores value
    // changes made outside a drag.
    s.setMinValue(plainAt(0.3f), juce::sendNotificationSync);
    s.setMaxValue(plainAt(0.6f), juce::sendNotificationSync);
    EXPECT_EQ(param->getCurrentRange().start, before.start);
    EXPECT_EQ(param->getCurrentRange().end, before.end);
}

TEST_F(ParameterEditorFixture, LearnMapsSelectedControllersAndTheListMarksFineRows)
{
    auto* editor = open();
    ASSERT_NE(editor, nullptr);
    // Drops mappings the parameter may have come with, so the counts below start from zero.
    param->clearMap();

    // A pitch wheel message can be selected in the monitor, yet learning it adds no mapping.
    selectInMonitor(editor->getMonitor(), juce::MidiMessage::pitchWheel(1, 9000));
    learn(*editor);
    EXPECT_EQ(param->getMappedMessages().size(), 0);

    selectInMonitor(editor->getMonitor(), juce::MidiMessage::controllerEvent(1, 7, 64));
    learn(*editor);
    ASSERT_EQ(param->getMappedMessages().size(), 1);
    // The second controller is appended, which puts controller 8 at index 1, the list's second
    // row.
    selectInMonitor(editor->getMonitor(), juce::MidiMessage::controllerEvent(1, 8, 64));
    learn(*editor);
    ASSERT_EQ(param->getMappedMessages().size(), 2);

    auto& list = editor->getMapList();
    // Paints the list into an image and judges one row by the colour of its text. The thresholds
    // let strong green and near-white pixels count and leave blended edges out.
    const auto rowColour = [&list](int row) {
        juce::Image image(juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
        juce::Graphics g(image);
        list.paint(g);
        bool green = false, white = false;
        // Rows are 22 px high and 2 px at the top are left out: row 1 is scanned from y = 24 to
        // 43.
        for (int y = 2 + 22 * row; y < 22 + 22 * row; ++y)
            for (int x = 4; x < 120; ++x)
            {
                const auto c = image.getPixelAt(x, y);
                green = green || (c.getGreen() > 100 && c.getRed() < 40 && c.getBlue() < 40);
                white = white || (c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200);
            }
        // Red stands for a row with both colours or neither, so comparing it with green or white
        // fails.
        return green && ! white ? juce::Colours::green : white && ! green ? juce::Colours::white : juce::Colours::red;
    };
    EXPECT_EQ(rowColour(1), juce::Colours::white);
    // y = 32 lies in row 1, which covers 22 to 43. The click sets that mapping's fine flag, and
    // the same click further down clears it again.
    PeerMouse::click(list, { 30, 22 + 10 });
    EXPECT_TRUE(param->getMappedMessages()[1]->fine);
    EXPECT_EQ(rowColour(1), juce::Colours::green);
    EXPECT_EQ(rowColour(0), juce::Colours::white);
    ReviewImages::write(window->createComponentSnapshot(window->getLocalBounds()), "parameter-editor");
    PeerMouse::click(list, { 30, 22 + 10 });
    EXPECT_EQ(rowColour(1), juce::Colours::white);
    // Below the last row nothing is toggled.
    PeerMouse::click(list, { 30, 22 * 5 });
    EXPECT_FALSE(param->getMappedMessages()[0]->fine);

    // The learnt controller moves the parameter through the plug-in's MIDI.
    ProcessorFixture fixture(*processor);
    ASSERT_TRUE(fixture.prepare(48000.0, 256));
    for (int block = 0; block < 4; ++block)
    {
        // Emptying the buffer first means that each block carries this one event alone.
        fixture.getMidi().clear();
        fixture.getMidi().addEvent(juce::MidiMessage::controllerEvent(1, 7, 127), 0);
        fixture.processBlock();
        ProcessorFixture::pumpMessages(20);
    }
    // 127 is the highest controller value, so it must take the parameter to the end of its current
    // range.
    EXPECT_NEAR(param->getParamValue(), param->getCurrentRange().end, 1.0e-3f);
}

TEST_F(ParameterEditorFixture, WithItsParameterGoneTheControlsDoNothing)
{
    // Held by the test itself, so that it can be destroyed while the editor showing it stays open.
    auto own = std::make_unique<MidiParam>("Gone", juce::NormalisableRange<float>(0.0f, 10.0f));
    own->setMaxRange(0.0f, 10.0f);
    own->setRange(0.0f, 10.0f);
    juce::MidiMessage cc = juce::MidiMessage::controllerEvent(1, 7, 1);
    MidiMessageParsed parsed(cc, juce::String());
    // Gives the map list one row for the later click at y = 10 to hit.
    own->mapMidiCommand(parsed);
    Screen::show(new ParameterEditor(own.get()), "Parameter");
    juce::Component::SafePointer<Screen> shown;
    auto& desktop = juce::Desktop::getInstance();
    // There is no break, so with several Screens on the desktop the last one found is used.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* s = dynamic_cast<Screen*>(desktop.getComponent(i)))
            shown = s;
    ASSERT_NE(shown, nullptr);
    auto* editor = dynamic_cast<ParameterEditor*>(dynamic_cast<SettingsWindow*>(shown->getContent())->getContent());
    ASSERT_NE(editor, nullptr);

    // From here the editor outlives its parameter. Learn, a click in the list, a thumb drag and a
    // repaint are then tried in turn.
    own.reset();
    selectInMonitor(editor->getMonitor(), juce::MidiMessage::controllerEvent(1, 9, 3));
    learn(*editor);
    PeerMouse::click(editor->getMapList(), { 30, 10 });
    dragThumb(editor->getRangeSlider(), editor->getRangeSlider().getMaxValue(), 0.2);
    editor->getMapList().repaint();
    // Lets the requested repaint run before the test ends.
    PeerMouse::pump(50);
    // Apart from the monitor's selection there is no result to compare; getting this far is the
    // pass.
    SUCCEED();
}

TEST_F(ParameterEditorFixture, ANarrowedRangeIsInTheHostStateAndSurvivesTheBundle)
{
    auto* editor = open();
    ASSERT_NE(editor, nullptr);
    auto& s = editor->getRangeSlider();
    dragThumb(s, s.getMinValue(), 0.25);
    dragThumb(s, s.getMaxValue(), 0.75);
    // Range and node id are copied because the processor that supplied param is destroyed before
    // they are last used.
    const auto narrowed = param->getCurrentRange();
    // Without these two checks, drags that had no effect would let an untouched range pass as
    // restored.
    ASSERT_GT(narrowed.start, param->getMaxRange().start);
    ASSERT_LT(narrowed.end, param->getMaxRange().end);
    const auto nodeId = param->getNodeId();

    const auto findRange = [&nodeId](const juce::ValueTree& root) -> std::pair<float, float> {
        // A std::function, because the lambda calls itself by name to go down the tree.
        std::function<juce::ValueTree(const juce::ValueTree&)> find = [&](const juce::ValueTree& t) {
            // Both conditions are needed: a node of the right type without the range property is
            // not taken, and the search goes on among its children.
            if (t.hasType(nodeId) && t.hasProperty("UnQ_Prop_CurrentRange_min"))
                return t;
            for (const auto& child : t)
                if (auto found = find(child); found.isValid())
                    return found;
            return juce::ValueTree();
        };
        const auto node = find(root);
        if (! node.isValid())
            return { -1.0e9f, -1.0e9f };
        return { (float) node["UnQ_Prop_CurrentRange_min"], (float) node["UnQ_Prop_CurrentRange_max"] };
    };

    juce::MemoryBlock state;
    processor->getStateInformation(state);
    // The processor called directly returns a block that reads as a ValueTree as it stands; the
    // hosted instance's has a wrapper section at its end.
    const auto inProcess = findRange(juce::ValueTree::readFromData(state.getData(), state.getSize()));
    EXPECT_NEAR(inProcess.first, narrowed.start, 1.0e-4f);
    EXPECT_NEAR(inProcess.second, narrowed.end, 1.0e-4f);

    // The deck keeps this parameter in the product settings, which the processor saves as it goes: the
    // bundle's instance starts from them and then takes the host state.
    slider.reset();
    processor.reset();

    juce::String error;
    auto instance = Vst3Host::createInstance(48000.0, 256, error);
    ASSERT_NE(instance, nullptr) << error;
    // Taken for the wrapper section at its end, which the directly made state lacks.
    juce::MemoryBlock fresh;
    instance->getStateInformation(fresh);
    const auto freshComponent = Vst3State::componentOf(fresh);
    // Guards the pointer arithmetic below, which steps back by the section's size from the end.
    ASSERT_GT(freshComponent.getSize(), Vst3State::wrapperSectionSize);
    juce::MemoryBlock component(state);
    // Joins our state and the borrowed section. If the fresh block had 1000 bytes and the section
    // 100, bytes 900 to 999 would be appended.
    component.append(static_cast<const char*>(freshComponent.getData()) + freshComponent.getSize()
                         - Vst3State::wrapperSectionSize,
                     Vst3State::wrapperSectionSize);
    const auto hostState = Vst3State::hostStateWith(component);
    instance->setStateInformation(hostState.getData(), (int) hostState.getSize());
    ProcessorFixture fixture(*instance);
    ASSERT_TRUE(fixture.prepare(48000.0, 256));

    // The state is applied on the plug-in's load thread: save until it shows, or give up after 4 s.
    std::pair<float, float> roundTrip;
    for (int wait = 0; wait < 400; ++wait)
    {
        ProcessorFixture::pumpMessages(10);
        fixture.processBlocks(2);
        juce::MemoryBlock saved;
        instance->getStateInformation(saved);
        const auto savedComponent = Vst3State::componentOf(saved);
        // A block no longer than the section holds no state, and the unsigned subtraction below
        // would wrap round to a huge size.
        if (savedComponent.getSize() <= Vst3State::wrapperSectionSize)
            continue;
        roundTrip = findRange(juce::ValueTree::readFromData(savedComponent.getData(),
                                                            savedComponent.getSize() - Vst3State::wrapperSectionSize));
        if (std::abs(roundTrip.first - narrowed.start) < 1.0e-4f && std::abs(roundTrip.second - narrowed.end) < 1.0e-4f)
            break;
    }
    // Reached after a timeout too, when the last range read is reported as the failure.
    EXPECT_NEAR(roundTrip.first, narrowed.start, 1.0e-4f);
    EXPECT_NEAR(roundTrip.second, narrowed.end, 1.0e-4f);
}
