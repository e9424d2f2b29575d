/*
 * Exercises the MIDI mapping screen of a deck: its device picker, mode buttons, map picker, learn
 * buttons, touch and scratch controls, layout and painted instructions. Small guard types swap in
 * a fake device list or a standalone predicate and put the former one back when they go out of
 * scope, so they are declared before the screen that depends on them. Screen then prepares the
 * deck's MIDI adaptor and builds the interface on it. The tests act through picker selections or
 * direct handler calls and read the results from the adaptor, the deck's parameters or the
 * widgets.
 */
#include "support/CapturedMessageWindows.h"
#include "support/ReviewImages.h"
#include "turntable/deck/DeckFixture.h"
#include "turntable/platter/MidiDeviceDirectory.h"
#include "turntable/platter/TurntableMidiAdaptor.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/turntable/MidiControlUI.h"

#include <gtest/gtest.h>

#include <map>

using P = Turntable::Param;
using Mode = TurntableMidiAdaptor::PlatterMode;

namespace
{
// Inputs of the test's own, remembering which were enabled.
class FakeDevices : public MidiDeviceDirectory
{
public:
    // The names also yield the identifiers: "Dev B" is listed with "id-Dev B", the key under which
    // its enabled state is recorded.
    explicit FakeDevices(juce::StringArray names) : inputNames(std::move(names)) {}
    juce::Array<juce::MidiDeviceInfo> getInputs() override
    {
        juce::Array<juce::MidiDeviceInfo> list;
        for (const auto& name : inputNames)
            list.add({ name, "id-" + name });
        return list;
    }
    // Keeps just the latest state for each identifier, not the sequence of calls.
    void setInputEnabled(const juce::String& identifier, bool enabled) override { inputs[identifier] = enabled; }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override { return {}; }
    // No outputs are listed and opening one yields null, so these tests send no MIDI to a device.
    std::unique_ptr<MidiOutSink> openOutput(const juce::String&) override { return nullptr; }

    juce::StringArray inputNames;
    std::map<juce::String, bool> inputs;
};

struct InstalledDevices
{
    // The fake must exist before it is installed, which holds because members are initialised in
    // declaration order and devices stands before previous. install returns the directory it
    // replaces, and the destructor puts that one back.
    explicit InstalledDevices(juce::StringArray names = { "Dev A", "Dev B" })
        : devices(std::make_shared<FakeDevices>(names)), previous(MidiDeviceDirectory::install(devices))
    {}
    ~InstalledDevices() { MidiDeviceDirectory::install(previous); }
    std::shared_ptr<FakeDevices> devices;
    std::shared_ptr<MidiDeviceDirectory> previous;
};

struct StandaloneProgram
{
    // Setting the predicate returns the former one. Restoring it matters because the setting is
    // static and would otherwise leak into later tests.
    StandaloneProgram() : previous(TurntableMidiAdaptor::setStandalonePredicate([] { return true; })) {}
    ~StandaloneProgram() { TurntableMidiAdaptor::setStandalonePredicate(previous); }
    TurntableMidiAdaptor::StandalonePredicate previous;
};

// Runs the message loop for a short while so that posted messages and timers get their turn;
// without it, work the screen defers would not happen inside a test.
void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

std::vector<std::pair<int, juce::String>> itemsOf(const juce::ComboBox& box)
{
    std::vector<std::pair<int, juce::String>> items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.emplace_back(box.getItemId(i), box.getItemText(i));
    return items;
}

juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    // Calls the component's own paint alone, so its children do not appear in the image.
    c.paint(g);
    return image;
}

bool sameImage(const juce::Image& a, const juce::Image& b)
{
    // Equal bounds are checked first, so each coordinate in the loops is valid in both images. The
    // comparison itself is exact, without tolerance.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// The screen on a fresh deck.
struct Screen
{
    explicit Screen(int mode = Mode::genericVelocity, juce::String preferred = "all")
    {
        // Mode and preferred device are set before the interface is built, so it has to pick them
        // up while being constructed.
        adaptor.platterMode = mode;
        adaptor.listenToDevice(preferred);
        ui = std::make_unique<MidiControlUI>(deck.deck);
        panel = ui->getPanel(0);
    }

    CapturedMessageWindows windows;
    DeckFixture deck;
    // Refers into the deck above, so the order of these members matters. The interface comes after
    // both and is therefore destroyed while deck and adaptor still exist.
    TurntableMidiAdaptor& adaptor { deck.deck->getMidiAdaptor() };
    std::unique_ptr<MidiControlUI> ui;
    // Belongs to the interface; it is a plain pointer to its first panel.
    TT_MidiAdaptorUI* panel = nullptr;
};
} // namespace

TEST(MidiControlUI, TheDevicePickerListsTheInputsAndShowsThePreferredOne)
{
    using Items = std::vector<std::pair<int, juce::String>>;
    // Ids 1 and 2 are fixed entries and devices follow from 3 in listing order, so "Dev B" at
    // index 1 gets id 4.
    const Items none { { 1, "all inputs" }, { 2, "no inputs" } };
    const Items both { { 1, "all inputs" }, { 2, "no inputs" }, { 3, "Dev A" }, { 4, "Dev B" } };
    struct Case
    {
        juce::StringArray devices;
        juce::String preferred;
        const Items& items;
        int selected;
    };
    // Only a preferred name that matches a listed device selects that device. "Dev C", which is
    // absent, and also "no inputs" fall back to entry 1.
    for (const auto& c :
         { Case { {}, "all", none, 1 }, Case { { "Dev A", "Dev B" }, "all", both, 1 },
           Case { { "Dev A", "Dev B" }, "Dev B", both, 4 }, Case { { "Dev A", "Dev B" }, "no inputs", both, 1 },
           Case { { "Dev A", "Dev B" }, "Dev C", both, 1 } })
    {
        SCOPED_TRACE(c.preferred + " of " + c.devices.joinIntoString(", "));
        InstalledDevices devices(c.devices);
        Screen s(Mode::genericVelocity, c.preferred);
        EXPECT_EQ(itemsOf(s.ui->devicePicker), c.items);
        EXPECT_EQ(s.ui->devicePicker.getSelectedId(), c.selected);
        EXPECT_TRUE(s.ui->devicePicker.isVisible());
        EXPECT_EQ(s.ui->devicePicker.getTextWhenNothingSelected(), "listen to device ...");
        // Lets deferred work from opening the screen run while this case's screen and fake devices
        // still exist.
        pump();
    }
}

TEST(MidiControlUI, ChoosingADeviceListensToItOnly)
{
    InstalledDevices devices;
    Screen s;
    // Work left over from opening runs before the choice, so it cannot overwrite what the choice
    // sets.
    pump();
    s.ui->devicePicker.setSelectedId(4, juce::sendNotificationSync);
    // The preferred name is stored during the synchronous notification, but the devices are
    // checked only after the loop has run.
    EXPECT_EQ(s.adaptor.getPreferredDevice(), "Dev B");
    pump();
    EXPECT_TRUE(devices.devices->inputs["id-Dev B"]);
    // Looking up a missing key adds it as false, so an input that was never enabled reads the same
    // as one that was switched off.
    EXPECT_FALSE(devices.devices->inputs["id-Dev A"]);
}

TEST(MidiControlUI, AStandaloneProgramOffersNoDevicePicker)
{
    InstalledDevices devices;
    StandaloneProgram standalone;
    Screen s;
    // Two fake inputs are installed, yet only the two fixed entries are present and the picker
    // stays hidden.
    EXPECT_EQ(s.ui->devicePicker.getNumItems(), 2);
    EXPECT_FALSE(s.ui->devicePicker.isVisible());
}

TEST(MidiControlUI, AdvancedGrowsTheScreenAndMovesItsButton)
{
    InstalledDevices devices;
    Screen s;
    EXPECT_EQ(s.ui->getWidth(), 465);
    EXPECT_EQ(s.ui->getHeight(), 400);
    // The deck column ends above the "Advanced" button, inside the screen.
    EXPECT_EQ(s.panel->getBounds(), juce::Rectangle<int>(8, 20, 216, 352));
    EXPECT_EQ(s.ui->monitor->getBounds(), juce::Rectangle<int>(240, 367, 207, 20));
    EXPECT_EQ(s.ui->activityDot->getBounds(), juce::Rectangle<int>(451, 367, 5, 20));
    EXPECT_EQ(s.ui->devicePicker.getBounds(), juce::Rectangle<int>(242, 343, 218, 20));
    EXPECT_EQ(s.ui->activityDot->source, s.deck.deck);

    for (const bool on : { true, false })
    {
        SCOPED_TRACE(on ? "on" : "off");
        // The state is set silently and the handler called by hand, so it runs once and finds the
        // new toggle state.
        s.ui->advancedButton.setToggleState(on, juce::dontSendNotification);
        s.ui->buttonClicked(&s.ui->advancedButton);
        const int h = on ? 450 : 400;
        EXPECT_EQ(s.ui->getWidth(), 465);
        EXPECT_EQ(s.ui->getHeight(), h);
        // Both branches give the same y: 450 - 74 = 376 and 400 - 24 = 376. The button keeps its
        // place and the extra 50 px open up below it, while the deck column ends above it at 20 +
        // 352 = 372.
        EXPECT_EQ(s.ui->advancedButton.getBounds(), juce::Rectangle<int>(20, on ? h - 74 : h - 24, 70, 20));
        EXPECT_LE(s.panel->getBottom(), h) << "the deck column stays inside the screen";
        ReviewImages::write(s.ui->createComponentSnapshot(s.ui->getLocalBounds(), true),
                            on ? "MidiControlUI-advanced" : "MidiControlUI");
    }
}

TEST(MidiControlUI, TheModeLightsItsButtonAndShowsItsRows)
{
    InstalledDevices devices;
    struct Case
    {
        int mode;
        bool position;
    };
    // Only the position mode shows the scratch row; the other three, including no platter, light
    // the velocity button and show the tick rows.
    for (const auto& c : { Case { Mode::noPlatter, false }, Case { Mode::herculesT7, false },
                           Case { Mode::genericPosition, true }, Case { Mode::genericVelocity, false } })
    {
        SCOPED_TRACE(c.mode);
        // Each mode is reached in two ways: present when the screen is built, or set afterwards
        // and picked up by a refresh. The second starts from a different id, so the refresh has
        // real changes to make.
        for (const bool refreshed : { false, true })
        {
            Screen s(refreshed ? TT_MidiAdaptorUI::moreComingSoonId : c.mode);
            if (refreshed)
            {
                s.adaptor.platterMode = c.mode;
                // Must be alive during refreshUI, and its effect ends with this block.
                const RefreshReadiness::ScopedForce ready;
                s.panel->refreshUI();
            }
            auto& p = *s.panel;
            EXPECT_EQ(p.positionButton.getToggleState(), c.position);
            EXPECT_EQ(p.velocityButton.getToggleState(), ! c.position);
            EXPECT_EQ(p.scratchSlider.isVisible(), c.position);
            EXPECT_EQ(p.learnScratchButton.isVisible(), c.position);
            for (auto* tick : { static_cast<juce::Component*>(&p.tickForwardButton),
                                static_cast<juce::Component*>(&p.tickBackButton),
                                static_cast<juce::Component*>(&p.learnForwardButton),
                                static_cast<juce::Component*>(&p.learnBackButton) })
                EXPECT_EQ(tick->isVisible(), ! c.position);
            EXPECT_EQ(p.mapPicker.getSelectedId(), c.mode);
        }
    }
}

TEST(MidiControlUI, OpeningTheScreenChangesNothingInTheAdaptor)
{
    InstalledDevices devices;
    for (const int mode : { (int) Mode::genericPosition, (int) Mode::herculesT7, (int) Mode::noPlatter })
    {
        SCOPED_TRACE(mode);
        DeckFixture f;
        auto& adaptor = f.deck->getMidiAdaptor();
        adaptor.platterMode = mode;
        // Choosing a mode resets this value to 0, as the map picker test shows. If filling the
        // picker counted as a choice, 0.7 would be lost even though the mode stayed the same.
        adaptor.lastPlatterValue = 0.7f;
        adaptor.useControl = false;
        MidiControlUI ui(f.deck);
        // Waits longer than the default 30 ms, giving timers and posted messages a chance to
        // change something before the checks.
        pump(80);
        EXPECT_EQ(adaptor.platterMode.load(), mode);
        EXPECT_FLOAT_EQ(adaptor.lastPlatterValue.load(), 0.7f);
        EXPECT_FALSE(adaptor.useControl.load());
        EXPECT_EQ(ui.getPanel(0)->mapPicker.getSelectedId(), mode);
        EXPECT_FALSE(ui.getPanel(0)->controlFilterButton.getToggleState());
        EXPECT_EQ(ui.getPanel(0)->getComponentID(), "Scratch0");
    }
}

TEST(MidiControlUI, TheMapPickerStoresTheChosenModeAndRestartsThePlatter)
{
    InstalledDevices devices;
    Screen s;
    struct Case
    {
        const char* text;
        int stored;
    };
    // The screen starts in mode 2 and each case differs from the one before. That order is needed
    // because a ComboBox sends no notification when the selected id stays the same.
    for (const auto& c : { Case { "... more coming soon ...", 1111 }, Case { "Generic Position", 3 },
                           Case { "Generic Velocity", 2 }, Case { "None", 1 }, Case { "Hercules T7", 4 } })
    {
        SCOPED_TRACE(c.text);
        s.adaptor.lastPlatterValue = 0.4f;
        auto& picker = s.panel->mapPicker;
        int id = 0;
        for (int i = 0; i < picker.getNumItems(); ++i)
            if (picker.getItemText(i) == c.text)
                id = picker.getItemId(i);
        // 0 is what a ComboBox uses for no selection, so it means here that the text was not
        // found.
        ASSERT_NE(id, 0);
        picker.setSelectedId(id, juce::sendNotificationSync);
        EXPECT_EQ(s.adaptor.platterMode.load(), c.stored);
        EXPECT_FLOAT_EQ(s.adaptor.lastPlatterValue.load(), 0.0f);
    }

    // The mode buttons do the same for their modes.
    for (auto* b : { &s.panel->positionButton, &s.panel->velocityButton })
    {
        // Set to a non-zero value before each click, since otherwise the reset to 0 could not be
        // seen.
        s.adaptor.lastPlatterValue = 0.4f;
        s.panel->buttonClicked(b);
        EXPECT_EQ(s.adaptor.platterMode.load(), b == &s.panel->positionButton ? 3 : 2);
        EXPECT_FLOAT_EQ(s.adaptor.lastPlatterValue.load(), 0.0f);
    }
}

TEST(MidiControlUI, PressingTouchScratchesWithTheMouseAndScratchHoldsTouch)
{
    InstalledDevices devices;
    Screen s;
    auto& deck = *s.deck.deck;
    auto& p = *s.panel;

    // The panel's own handler receives the event and tells the cases apart by the component the
    // event was made for.
    p.mouseDown(ToolkitEvents::at(p.touchButton, { 5.0f, 5.0f }));
    EXPECT_TRUE(deck.isMouseScratching());
    // A press on touch puts scratch at 0, the release back at 1. The scratch slider works the
    // other way round and raises touch just while it is held.
    EXPECT_FLOAT_EQ(deck.param(P::scratchParam).getParamValue(), 0.0f);
    p.mouseUp(ToolkitEvents::at(p.touchButton, { 5.0f, 5.0f }));
    EXPECT_FALSE(deck.isMouseScratching());
    EXPECT_FLOAT_EQ(deck.param(P::scratchParam).getParamValue(), 1.0f);

    p.mouseDown(ToolkitEvents::at(p.scratchSlider, { 5.0f, 5.0f }));
    EXPECT_FLOAT_EQ(deck.param(P::touchParam).getValue(), 1.0f);
    p.mouseUp(ToolkitEvents::at(p.scratchSlider, { 5.0f, 5.0f }));
    EXPECT_FLOAT_EQ(deck.param(P::touchParam).getValue(), 0.0f);

    // A press elsewhere touches neither.
    deck.param(P::scratchParam).setParamValue(0.5f);
    p.mouseDown(ToolkitEvents::at(p, { 5.0f, 5.0f }));
    p.mouseUp(ToolkitEvents::at(p, { 5.0f, 5.0f }));
    EXPECT_FLOAT_EQ(deck.param(P::scratchParam).getParamValue(), 0.5f);
    EXPECT_FALSE(deck.isMouseScratching());
}

TEST(MidiControlUI, LearnButtonsArmTheirControls)
{
    InstalledDevices devices;
    Screen s;
    auto& p = *s.panel;
    auto& touch = s.deck.deck->param(P::touchParam);
    // Touch gets a controller mapping first, so the click can be seen to remove it as well as to
    // arm learning.
    MidiMessageParsed mapped(juce::MidiMessage::controllerEvent(1, 21, 127), {});
    touch.mapMidiCommand(mapped);
    ASSERT_TRUE(touch.isMappedToMidi());

    p.buttonClicked(&p.learnTouchButton);
    EXPECT_FALSE(touch.isMappedToMidi());
    EXPECT_TRUE(touch.isMidiLearnEnabled());
    p.buttonClicked(&p.learnScratchButton);
    EXPECT_TRUE(s.deck.deck->param(P::scratchParam).isMidiLearnEnabled());

    for (const bool forward : { true, false })
    {
        SCOPED_TRACE(forward ? "forward" : "back");
        const auto before = (juce::int64) juce::Time::getMillisecondCounter();
        p.buttonClicked(forward ? &p.learnForwardButton : &p.learnBackButton);
        // Forward and back exclude each other: the second pass clicks back and expects the forward
        // flag from the first pass to be cleared.
        EXPECT_EQ(s.adaptor.learnForward.load(), forward);
        EXPECT_EQ(s.adaptor.learnBack.load(), ! forward);
        // The start time is taken from the millisecond counter, so it must lie between a reading
        // before the click and one after it.
        EXPECT_GE(s.adaptor.learnStartTime.load(), before);
        EXPECT_LE(s.adaptor.learnStartTime.load(), (juce::int64) juce::Time::getMillisecondCounter());
        EXPECT_EQ(s.windows.getMessages().strings.getLast(), "Waiting for Midi");
    }
    // Ends the learning state by hand, so the adaptor is no longer waiting for MIDI when the
    // screen is torn down.
    s.adaptor.learnForward = false;
    s.adaptor.learnBack = false;
}

TEST(MidiControlUI, PaintsTheInstructionsWordForWord)
{
    // Kept as a separate literal, so a change to the text on the screen, even to its trailing
    // space, makes this test fail.
    const juce::String expected =
        "You can scratch with midi platters by mapping the parameters here\n\n1. Map the 'touch' button by clicking "
        "learn and then lightly touching the platter\n\n2. While holding the platter down, map either:\n     - "
        "forward/back params for a position based controllers (most common)\n     - or the scratch param for "
        "controllers that use velocity tracking ";
    EXPECT_EQ(MidiControlUI::instructionsText, expected);

    InstalledDevices devices;
    Screen s;
    const auto painted = paintOf(*s.ui);
    juce::Image reference(juce::Image::ARGB, s.ui->getWidth(), s.ui->getHeight(), true);
    {
        // The inner block ends the Graphics object before the images are compared, so its drawing
        // is complete.
        juce::Graphics g(reference);
        g.setColour(s.ui->findColour(StyleSheet::textColorId, true));
        // Integer division gives 465 / 2 = 232, so the text starts at x = 252 and wraps at 202 px.
        // Both images start out transparent, which means the text must be all that paint draws: a
        // background fill would already make them differ.
        g.drawMultiLineText(expected, 465 / 2 + 20, 20, 465 / 2 - 30, juce::Justification::left, 0.0f);
    }
    EXPECT_TRUE(sameImage(painted, reference));
}
