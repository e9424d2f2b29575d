// The strip's side panels on their own: the meta knobs' layout and link step, the MIDI selectors.
#include "framework/plugin/TestPlugin.h"
#include "framework/shared/MySharedData.h"
#include "modulation/sources/MidiMod.h"
#include "support/ProcessorFixture.h"
#include "ui/modulation/CurveEditor.h"
#include "ui/modulation/MetaModPanel.h"
#include "ui/modulation/MidiModPanel.h"
#include "ui/modulation/ModLinking.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

namespace
{
// Focus and link mode live in the shared MySharedData rather than in a panel, so both are put back
// to a neutral state before and after each test.
struct SidePanels : ::testing::Test
{
    void SetUp() override
    {
        shared->setFocusedMod(nullptr, false);
        shared->linkMode = false;
        // A fixed answer of 0 stands in for the modifier state, so keys held on the machine cannot
        // alter a press. The query is set through a static function and would outlast the test,
        // hence the nullptr in TearDown.
        ModLinking::setModifierQuery([] { return 0; });
    }
    void TearDown() override
    {
        shared->linkMode = false;
        shared->setFocusedMod(nullptr, false);
        ModLinking::setModifierQuery(nullptr);
    }

    // A mouse-down and its mouse-up on c, as every global listener hears it.
    static void press(juce::Component& listener, juce::Component& c)
    {
        // The listener's handlers are called directly with c as the event's component, so neither
        // needs a window.
        const auto e = ToolkitEvents::at(c, c.getLocalBounds().getCentre().toFloat());
        listener.mouseDown(e);
        listener.mouseUp(e);
    }

    // Declared before plugin, so the plug-in is destroyed while this pointer still holds the
    // shared data.
    juce::SharedResourcePointer<MySharedData> shared;
    TestPlugin plugin { 2 };
};

juce::Rectangle<int> knobBounds(MetaModPanel& panel, int i) { return panel.getKnob(i)->getBounds(); }
} // namespace

// In the 120 px panel two 48 px knobs leave 8 px at each side and between: 8 + 48 + 8 = 64, and 64
// + 48 + 8 = 120. One row sits at y 92; two rows at 47 and 137 keep the same middle, (47 + 137) /
// 2 = 92. Nine sources need five rows, and the knobs shrink to 30.
TEST_F(SidePanels, MetaKnobsFillTwoColumnsWithinTheirLimits)
{
    struct Case
    {
        int sources;
        int k;
        std::vector<juce::Point<int>> positions; // of the knobs checked, from the first
    };
    const Case cases[] = {
        { 2, 48, { { 8, 92 }, { 64, 92 } } },
        { 4, 48, { { 8, 47 }, { 64, 47 }, { 8, 137 }, { 64, 137 } } },
        { 9, 30, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sources);
        // A new owner for each case, so the sources of one case do not add to the next.
        TestPlugin owner;
        for (int i = 0; i < c.sources; ++i)
            owner.addMetaMod();
        MetaModPanel panel(&owner);
        panel.setSize(120, 210);
        panel.rebuild();
        ASSERT_EQ(panel.getNumKnobs(), c.sources);
        for (int i = 0; i < c.sources; ++i)
        {
            EXPECT_EQ(knobBounds(panel, i).getWidth(), c.k);
            EXPECT_EQ(panel.getKnob(i)->getName(), "Meta " + juce::String(i + 1));
        }
        // The nine-source case lists no positions, so it checks only the knobs' size and names.
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_EQ(knobBounds(panel, static_cast<int>(i)).getPosition(), c.positions[i]);
    }
}

TEST_F(SidePanels, MetaPanelCollapsesToAStripAndAnyClickOpensItAgain)
{
    plugin.addMetaMod();
    MetaModPanel panel(&plugin);
    panel.setSize(120, 210);
    panel.rebuild();

    panel.getCollapseButton().triggerClick();
    // triggerClick posts the click instead of running it, so the messages have to be pumped before
    // the state is read.
    ProcessorFixture::pumpMessages(20);
    EXPECT_TRUE(panel.isCollapsed());
    EXPECT_EQ(panel.getCollapseButton().getButtonText(), ">>");
    EXPECT_FALSE(panel.getKnob(0)->isVisible());

    // This component is no child of the panel, so the panel can open again only by acting on mouse
    // events from outside itself.
    juce::Component elsewhere;
    elsewhere.setSize(10, 10);
    press(panel, elsewhere);
    EXPECT_FALSE(panel.isCollapsed());
    EXPECT_EQ(panel.getCollapseButton().getButtonText(), "<<");
    EXPECT_TRUE(panel.getKnob(0)->isVisible());
}

TEST_F(SidePanels, AMetaKnobArmsLinkModeAndTheNextControlGetsItsSource)
{
    plugin.addMetaMod();
    plugin.addMetaMod();
    MetaModPanel panel(&plugin);
    panel.setSize(120, 210);
    panel.rebuild();
    QV_Slider control(plugin.getMidiParam(0));
    control.setSize(40, 40);

    EXPECT_FALSE(panel.getLinkButton().isVisible());
    // Knob 1 rather than 0, so a panel that took the first source whatever was pressed would fail
    // here.
    press(panel, *panel.getKnob(1));
    EXPECT_EQ(panel.getSelectedIndex(), 1);
    EXPECT_EQ(shared->getFocusedMod(), panel.getSource(1));
    EXPECT_TRUE(panel.getLinkButton().isVisible());

    panel.getLinkButton().triggerClick();
    ProcessorFixture::pumpMessages(20);
    ASSERT_TRUE(shared->linkMode);
    EXPECT_TRUE(panel.getLinkButton().getToggleState());

    // The panel's own knob of the armed source only selects it.
    press(panel, *panel.getKnob(1));
    EXPECT_TRUE(shared->linkMode);

    // With link mode on, a press on a foreign control links its parameter to the focused source.
    // One arming makes one link: afterwards link mode is off, the focus is empty and the button is
    // up again.
    press(panel, control);
    auto* meta = panel.getSource(1);
    ASSERT_EQ(meta->getNumLinks(), 1);
    EXPECT_EQ(meta->getLink(0).param.get(), plugin.getMidiParam(0));
    EXPECT_FLOAT_EQ(meta->getLink(0).depth, 0.5f);
    EXPECT_FALSE(shared->linkMode);
    EXPECT_EQ(shared->getFocusedMod(), nullptr);
    EXPECT_FALSE(panel.getLinkButton().getToggleState());
    meta->clearLinks();
}

TEST_F(SidePanels, AnAudioSourceIsRefusedOnAControlWithoutAudioRateModulation)
{
    plugin.addMetaMod();
    MetaModPanel panel(&plugin);
    panel.rebuild();
    auto audio = plugin.addMod(AutoMod::AUDIO);
    ASSERT_NE(audio, nullptr);
    QV_Slider control(plugin.getMidiParam(0));
    control.setSize(40, 40);
    shared->linkMode = true;
    // The audio source has no knob in this panel and is focused through the shared data, which
    // shows that the link step takes the focused source and not just the panel's own selection.
    shared->setFocusedMod(audio.get(), false);

    plugin.getMidiParam(0)->getParam()->audioRateFlag = false;
    press(panel, control);
    EXPECT_EQ(audio->getNumLinks(), 0);
    // A refused press leaves link mode on, so the next press can still link without arming again.
    EXPECT_TRUE(shared->linkMode);

    // Only this flag differs from the refused press, so it alone decides the outcome.
    plugin.getMidiParam(0)->getParam()->audioRateFlag = true;
    press(panel, control);
    EXPECT_EQ(audio->getNumLinks(), 1);
    EXPECT_FALSE(shared->linkMode);
    audio->clearLinks();
}

TEST_F(SidePanels, MidiSelectorsStackBesideTheCurveOfTheSelectedSource)
{
    // Types 0 to 5 are given in list order, so here selector i, type i and source i all belong
    // together.
    for (int i = 0; i < 6; ++i)
        dynamic_cast<MidiMod&>(*plugin.addMidiMod()).setMidiType(static_cast<MidiMod::MidiType>(i));
    MidiModPanel panel(&plugin);
    panel.setSize(180, 210);
    panel.rebuild();

    ASSERT_EQ(panel.getNumKnobs(), 6);
    const char* names[] = { "Velocity", "Aftertouch", "MPE X", "MPE Y", "Note", "Release" };
    for (int i = 0; i < 6; ++i)
    {
        // Each selector is 25 px with a 4 px gap, so the last starts at 32 + 29 * 5 = 177 and ends
        // at 202. The curve ends there too, 34 + 168 = 202, and starts 6 px right of the
        // selectors' edge at 31.
        EXPECT_EQ(panel.getSelector(i)->getBounds(), juce::Rectangle<int>(6, 32 + 29 * i, 25, 25));
        EXPECT_EQ(panel.getSelector(i)->getName(), names[i]);
        EXPECT_EQ(panel.getSelector(i)->getTooltip(), juce::String(names[i]) + " Modulation Source");
    }
    ASSERT_NE(panel.getCurveEditor(), nullptr);
    EXPECT_EQ(panel.getCurveEditor()->getBounds(), juce::Rectangle<int>(37, 34, 135, 168));

    panel.getSelector(3)->triggerClick();
    ProcessorFixture::pumpMessages(20);
    auto* third = dynamic_cast<MidiMod*>(plugin.getMidiMod(3).get());
    EXPECT_EQ(panel.getSelectedSource(), third);
    // The editor points at the source's own curve, not at a copy, so it has to follow each change
    // of selection.
    EXPECT_EQ(panel.getCurveEditor()->getCurve(), &third->getCurve());
    EXPECT_EQ(shared->getFocusedMod(), third);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(panel.getSelector(i)->getToggleState(), i == 3);

    // The button's right edge stays at 178 in both states: 161 + 17 open and 162 + 16 collapsed.
    // The panel is still 180 wide after collapsing, as no strip is here to narrow it.
    EXPECT_EQ(panel.getCollapseButton().getBounds(), juce::Rectangle<int>(180 - 19, 2, 17, 17));
    panel.getCollapseButton().triggerClick();
    ProcessorFixture::pumpMessages(20);
    EXPECT_EQ(panel.getCollapseButton().getBounds(), juce::Rectangle<int>(180 - 18, 2, 16, 16));
    // The arrows are the reverse of the meta panel's, which shows ">>" when collapsed, because the
    // two panels sit at opposite ends of the strip.
    EXPECT_EQ(panel.getCollapseButton().getButtonText(), "<<");
}

TEST_F(SidePanels, WithOneMidiSourceTheOtherSelectorsSelectNothing)
{
    // The only source is at list position 0, yet the lit selector is the one at index
    // MidiMod::note: selectors stand for types, not for list positions.
    dynamic_cast<MidiMod&>(*plugin.addMidiMod()).setMidiType(MidiMod::note);
    MidiModPanel panel(&plugin);
    panel.setSize(180, 210);
    panel.rebuild();
    auto* only = panel.getSelectedSource();
    ASSERT_NE(only, nullptr);
    for (int i = 1; i < 6; ++i)
    {
        panel.getSelector(i)->triggerClick();
        ProcessorFixture::pumpMessages(10);
        EXPECT_EQ(panel.getSelectedSource(), only);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(panel.getSelector(j)->getToggleState(), j == MidiMod::note);
    }

    TestPlugin empty;
    MidiModPanel none(&empty);
    none.rebuild();
    EXPECT_EQ(none.getNumKnobs(), 0);
    // Without a source there is no curve to edit, so callers must expect a null editor.
    EXPECT_EQ(none.getCurveEditor(), nullptr);
}
