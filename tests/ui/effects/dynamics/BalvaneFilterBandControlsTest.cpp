/*
 * Tests the band panel and the band selector directly on an effect, without the surrounding
 * editor. Data is followed both ways: clicks and list choices must reach the selected band's flags
 * and types, and values written to the band must show after refreshUI. The effect's selectedBand
 * decides which band the panel acts on, so tests that change it refresh the panel before using it.
 * Button clicks are delivered through the message loop and need a pump before the result is read,
 * while the character list is notified synchronously.
 */
#include "effects/eq/BalvaneEQAP.h"
#include "ui/effects/dynamics/BalvaneFilterBandControls.h"
#include "ui/effects/dynamics/BalvaneFilterSelectorCombo.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Controls = BalvaneEditor::FilterBandControls;
using Mode = Controls::ChannelModeButton;

// triggerClick and change messages are asynchronous in JUCE; their effects appear only once the
// message loop has run.
void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

struct PanelOnEffect
{
    // The members are built in order, so the effect exists when the panel receives its address.
    // The refresh then fills the controls from the selected band.
    PanelOnEffect()
    {
        panel.setSize(Controls::panelWidth, Controls::panelHeight);
        panel.refreshUI();
    }
    // Gives a reference to the effect's own band, so tests can write its flags directly; the panel
    // shows such a write after refreshUI.
    CreativeFilter& band(int b) { return eq.getBand(b); }

    RefreshReadiness::ScopedForce ready;
    BalvaneEQAP eq;
    Controls panel { &eq };
};

// Keeps the order of the list, so comparisons cover the sequence as well as the content.
std::vector<int> typeIds(const QV_IconComboBox& box)
{
    std::vector<int> ids;
    for (int i = 0; i < box.getNumItems(); ++i)
        ids.push_back(box.getItemId(i));
    return ids;
}

// Turns the position in the list into the item's id. The two differ: in the standard list below,
// position 4 holds id 7.
int selectedType(const QV_IconComboBox& box) { return box.getItemId(box.selectedIndex); }
} // namespace

TEST(BalvaneFilterBandControls, RoutingCyclesLeftRightBothAndLeftOffShowsRightOnly)
{
    PanelOnEffect f;
    auto& button = f.panel.channelModeButton;
    EXPECT_EQ(button.mode, Mode::both);

    struct Step
    {
        int mode;
        bool left, right;
    };
    // The steps depend on one another: starting from both, each click moves on from the mode the
    // previous one left.
    for (const Step step : { Step { Mode::leftOnly, true, false }, Step { Mode::rightOnly, false, true },
                             Step { Mode::both, true, true } })
    {
        button.triggerClick();
        pump(10);
        EXPECT_EQ(button.mode, step.mode);
        EXPECT_EQ((bool) f.band(0).use_L, step.left);
        EXPECT_EQ((bool) f.band(0).use_R, step.right);
    }

    struct Shown
    {
        bool left, right;
        int mode;
    };
    // The opposite direction, from flags to button. With left off the mode is rightOnly whatever
    // the right flag holds, so a band with both flags off shows rightOnly as well.
    for (const Shown s : { Shown { false, true, Mode::rightOnly }, Shown { false, false, Mode::rightOnly },
                           Shown { true, false, Mode::leftOnly }, Shown { true, true, Mode::both } })
    {
        f.band(0).use_L = s.left;
        f.band(0).use_R = s.right;
        f.panel.refreshUI();
        EXPECT_EQ(button.mode, s.mode) << s.left << s.right;
    }
}

TEST(BalvaneFilterBandControls, TheMorphingCharacterOffersItsThreeTypesAndBackGivesLowPass)
{
    PanelOnEffect f;
    EXPECT_EQ(typeIds(f.panel.typeCombo), (std::vector<int> { 1, 2, 3, 4, 7, 5, 6 }));
    EXPECT_EQ(selectedType(f.panel.typeCombo), (int) Peak) << "the band's own type";
    EXPECT_EQ(f.panel.topologyCombo.getSelectedId(), LinearSVFType + 1);
    EXPECT_EQ(f.panel.topologyCombo.getItemText(0), "Modern");

    // The synchronous notification runs the handler before the call returns, so the new list can
    // be read without a pump.
    f.panel.topologyCombo.setSelectedId(MetamorphFilterType + 1, juce::sendNotificationSync);
    EXPECT_EQ(typeIds(f.panel.typeCombo), (std::vector<int> { 9, 10, 11 }));
    EXPECT_EQ(selectedType(f.panel.typeCombo), (int) LpBpHp);
    EXPECT_EQ(f.band(0).getFilterType(), (int) LpBpHp);

    f.panel.topologyCombo.setSelectedId(LinearSVFType + 1, juce::sendNotificationSync);
    EXPECT_EQ(typeIds(f.panel.typeCombo).size(), 7u);
    // The morphing type has no entry in the standard list, so it can't be kept and the band falls
    // back to low-pass.
    EXPECT_EQ(selectedType(f.panel.typeCombo), (int) LP);
    EXPECT_EQ(f.band(0).getFilterType(), (int) LP);

    // A type kept across a change of character: the high-pass stays on another standard character.
    f.panel.typeCombo.selectedIndex = 1;
    // Assigning selectedIndex alone doesn't tell the panel, so the handler is called by hand.
    // Index 1 is the second entry, id 2.
    f.panel.typeCombo.onChange();
    ASSERT_EQ(f.band(0).getFilterType(), (int) HP);
    f.panel.topologyCombo.setSelectedId(UnifiedSVFType + 1, juce::sendNotificationSync);
    EXPECT_EQ(selectedType(f.panel.typeCombo), (int) HP);
    EXPECT_EQ(f.band(0).getFilterType(), (int) HP);
}

TEST(BalvaneFilterBandControls, CloseTakesTheBandOutOfUseAndDropsOnlyItsModulationLinks)
{
    PanelOnEffect f;
    f.eq.selectedBand = 1;
    f.panel.refreshUI();
    f.eq.setMod(0, AutoMod::LFO);
    // Parameters 2 to 13 are the four parameters of each of bands 0, 1 and 2, so band 1 has linked
    // neighbours on both sides.
    for (int i = 2; i < 14; ++i)
        f.eq.getMod(0)->addLink(f.eq.getMidiParam(i), 1.0f);

    f.panel.closeButton.triggerClick();
    pump(10);
    EXPECT_FALSE(f.band(1).set);
    EXPECT_TRUE(f.band(1).enabled) << "only the node goes";
    EXPECT_EQ(f.eq.selectedBand, 1);
    for (int i = 2; i < 14; ++i)
    {
        // Band 1 owns parameters 6 to 9. Those must lose their link, while 2 to 5 and 10 to 13
        // keep theirs, which catches a range that is off by one at either end.
        const bool ownedByBand1 = i >= BalvaneEQAP::firstBandParam(1) && i < BalvaneEQAP::firstBandParam(2);
        EXPECT_EQ(f.eq.getMidiParam(i)->getParam()->linkCount, ownedByBand1 ? 0 : 1) << i;
    }

    // Nothing selected: every action does nothing.
    f.eq.selectedBand = -1;
    f.panel.refreshUI();
    f.panel.closeButton.triggerClick();
    f.panel.channelModeButton.triggerClick();
    pump(10);
    // Band 0 is looked at because an action that took -1 for the first band would show here.
    EXPECT_TRUE(f.band(0).set);
    EXPECT_TRUE(f.band(0).use_L && f.band(0).use_R);
}

TEST(BalvaneFilterBandControls, KnobsRebindToTheSelectedBandsFourParameters)
{
    PanelOnEffect f;
    QV_Slider* knobs[] = { &f.panel.freqSlider, &f.panel.resSlider, &f.panel.driveSlider, &f.panel.slopeSlider };
    auto& freq10 = *f.eq.getMidiParam(BalvaneEQAP::firstBandParam(9));
    freq10.setParamValue(3000.0f);
    f.eq.getBand(9).setFilterType(LP); // shown after a Peak band: the type list is rebuilt
    for (int b : { 0, 3, 9 })
    {
        // A band has four consecutive parameters starting at 4 * b + 2, in the order of the knobs
        // array: band 9 has 38 to 41.
        f.eq.selectedBand = b;
        f.panel.refreshUI();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(knobs[k]->getMidiParam(), f.eq.getMidiParam(4 * b + 2 + k)) << b << " " << k;
    }
    // Showing a band re-describes its parameters and keeps what they hold.
    EXPECT_EQ(freq10.getDisplayName(), f.eq.getBand(9).getParamName(0));
    EXPECT_NEAR(freq10.getParamValue(), 3000.0f, 1.0f);
    EXPECT_EQ(selectedType(f.panel.typeCombo), (int) LP);
    EXPECT_EQ(f.panel.freqSlider.getBounds(), juce::Rectangle<int>(4, 28, 44, 44));
    EXPECT_EQ(f.panel.slopeSlider.getBounds(), juce::Rectangle<int>(148, 28, 44, 44));
    EXPECT_EQ(f.panel.closeButton.getBounds(), juce::Rectangle<int>(200, 3, 17, 17));

    // The enable button follows and sets the band's flag.
    f.band(9).enabled = false;
    // The loop above ended with band 9 selected, so the panel and its enable button still act on
    // that band.
    f.panel.refreshUI();
    EXPECT_FALSE(f.panel.enableButton.getToggleState());
    f.panel.enableButton.triggerClick();
    pump(10);
    EXPECT_TRUE(f.band(9).enabled);
}

TEST(BalvaneFilterSelectorCombo, ChoosingTheSelectedBandChangesNothingAndAnUnusedOneComesInAt1kHz)
{
    RefreshReadiness::ScopedForce ready;
    BalvaneEQAP eq;
    BalvaneEditor::FilterSelectorCombo combo(&eq);
    eq.selectedBand = 2;
    auto& freq7 = *eq.getMidiParam(BalvaneEQAP::firstBandParam(6));
    freq7.setParamValue(300.0f);
    const float freq3 = eq.getMidiParam(BalvaneEQAP::firstBandParam(2))->getParamValue();

    // Counts the effect's change messages. JUCE merges messages sent before the loop runs, so one
    // count stands for at least one send.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } changes;
    eq.addChangeListener(&changes);

    // Menu ids are the band index plus one, so 3 is band 2, already selected. Id 0 is what a JUCE
    // menu reports when it is dismissed without a choice.
    BalvaneEditor::FilterSelectorCombo::myMenuCallback(3, &combo);
    BalvaneEditor::FilterSelectorCombo::myMenuCallback(0, &combo);
    pump();
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(eq.selectedBand, 2);
    EXPECT_FLOAT_EQ(eq.getMidiParam(BalvaneEQAP::firstBandParam(2))->getParamValue(), freq3);

    // Id 7 is band 6. Its frequency was set to 300 Hz above, so reading 1000 Hz afterwards shows
    // that the choice reset it.
    BalvaneEditor::FilterSelectorCombo::myMenuCallback(7, &combo);
    pump();
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(eq.selectedBand, 6);
    EXPECT_TRUE(eq.getBand(6).set && eq.getBand(6).enabled);
    EXPECT_NEAR(freq7.getParamValue(), 1000.0f, 1.0f);

    // The menu lists every band, the selected one ticked.
    const auto menu = combo.buildMenu();
    // The -1 survives if no item is ticked, and no band has that id, so a missing tick fails the
    // last check.
    int items = 0, ticked = -1;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        ++items;
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    }
    EXPECT_EQ(items, BalvaneEQAP::numBands);
    EXPECT_EQ(ticked, 7);
    // The counter is declared after the effect and destroyed before it, so it has to be taken off
    // the listener list while it still exists.
    eq.removeChangeListener(&changes);
}
