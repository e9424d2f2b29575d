#include <gtest/gtest.h>

#include "framework/fx/FxTestInstances.h"
#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/rack/EffectRowUI.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

std::unique_ptr<EffectRowUI> rowOf(PluginReferencer& slot)
{
    std::unique_ptr<EffectRowUI> row(dynamic_cast<EffectRowUI*>(slot.getEffectRowItem()));
    if (row != nullptr)
        row->setBounds(0, 0, 300, 28);
    return row;
}

// The id under which the row's selector offers a known effect.
int menuIdOf(const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == name)
            return it.getItem().itemID;
    return 0;
}

juce::MouseEvent mouseOn(juce::Component& c)
{
    const juce::Point<float> centre(c.getWidth() * 0.5f, c.getHeight() * 0.5f);
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             centre,
             juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             centre,
             now,
             1,
             false };
}
// Whether the row's switch shows its effect as on: the switch shows its parameter.
bool switchIsOn(EffectRowUI& row)
{
    auto* p = row.getEnableButton().getMidiParam();
    return p != nullptr && p->getParamValue() != 0.0f;
}
} // namespace

TEST(EffectRowUI, ClearingTheRowsOfAnInstanceEmptiesOnlyItsSlotAndSwitchesItsRowOff)
{
    EffectsHost chain;
    auto first = chain.getPluginRef(0), second = chain.getPluginRef(1);
    auto* removed = new GainInstance();
    first->getEffect()->setPlugin(removed);
    second->getEffect()->setPlugin(new GainInstance());
    auto firstRow = rowOf(*first), secondRow = rowOf(*second);
    ASSERT_NE(firstRow, nullptr);
    EXPECT_TRUE(switchIsOn(*firstRow));
    EXPECT_EQ(firstRow->getNameLabel().getText(), "Gain Instance");

    EffectRowUI::clearEffectRowsFor(nullptr); // nothing is "hosted" by a null instance
    EXPECT_TRUE(switchIsOn(*firstRow));

    EffectRowUI::clearEffectRowsFor(removed);
    EXPECT_FALSE(switchIsOn(*firstRow));
    EXPECT_TRUE(switchIsOn(*secondRow));
    pump(); // the slot's request removes the plug-in, which clears the rows again without looping
    EXPECT_FALSE(first->isLoaded());
    EXPECT_TRUE(second->isLoaded());
    EXPECT_EQ(firstRow->getNameLabel().getText(), "Empty");
    EXPECT_FALSE(firstRow->getRemoveButton().isEnabled());

    // The effect's own removal reaches the rows before the instance is deleted.
    second->getEffect()->removePlugin();
    EXPECT_FALSE(switchIsOn(*secondRow)); // at once, not after a message
    pump();
    EXPECT_EQ(secondRow->getNameLabel().getText(), "Empty");

    juce::Image image(juce::Image::ARGB, 300, 28, true);
    juce::Graphics g(image);
    firstRow->paintEntireComponent(g, false);
}

TEST(EffectRowUI, TheSelectorReplacesTheEffectAndTheSwitchFollowsEnabled)
{
    const TemporaryMakerFolders folders;
    EffectsHost chain;
    auto slot = chain.getPluginRef(0);
    auto row = rowOf(*slot);
    const auto menu = row->getEffectMenu();
    const int delay = menuIdOf(menu, "Delay"), reverb = menuIdOf(menu, "Reverb");
    ASSERT_NE(delay, 0);
    ASSERT_NE(reverb, 0);

    row->chooseEffect(0);                  // a dismissed menu loads nothing
    slot->loadPlugin(delay, false, false); // nor a request for neither list
    slot->loadPlugin(1, true, false);      // nor an id that is no plug-in item
    pump();
    EXPECT_FALSE(slot->isLoaded());

    row->chooseEffect(delay);
    pump();
    ASSERT_TRUE(slot->isLoaded());
    EXPECT_EQ(row->getNameLabel().getText(), "Delay");

    // A replacement keeps the slot on its new choice: the rows are reset only when a plug-in goes.
    row->chooseEffect(reverb);
    pump();
    ASSERT_TRUE(slot->isLoaded());
    EXPECT_EQ(slot->getEffect()->getName(), "Reverb");
    EXPECT_EQ(row->getNameLabel().getText(), "Reverb");
    EXPECT_TRUE(switchIsOn(*row));

    auto& enabled = slot->getEffect()->getEnabledParam();
    EXPECT_EQ(row->getEnableButton().getMidiParam(), &enabled);
    row->getEnableButton().mouseDown(mouseOn(row->getEnableButton()));
    row->getEnableButton().mouseUp(mouseOn(row->getEnableButton()));
    pump();
    EXPECT_EQ(enabled.getParamValue(), 0.0f);
    enabled.setParamValue(1.0f);
    pump();
    EXPECT_TRUE(switchIsOn(*row));

    slot->getEffect()->setLiveMode(true);
    pump();
    EXPECT_EQ(enabled.getButtonMode(), MidiParam::momentary);
    EXPECT_EQ(row->getEnableButton().findColour(juce::TextButton::buttonOnColourId), juce::Colours::lightblue);

    row->getRemoveButton().triggerClick();
    pump();
    EXPECT_FALSE(slot->isLoaded());
    EXPECT_EQ(row->getNameLabel().getText(), "Empty");
}

TEST(EffectRowUI, ARowThatOutlivesItsChainShowsAnEmptySlot)
{
    std::unique_ptr<EffectRowUI> row;
    {
        EffectsHost chain;
        chain.getEffect(0)->setPlugin(new GainInstance());
        row = rowOf(*chain.getPluginRef(0));
        EXPECT_EQ(row->getNameLabel().getText(), "Gain Instance");
    }
    EXPECT_EQ(row->getSlot(), nullptr);
    row->refresh();
    row->chooseEffect(1);
    row->getRemoveButton().triggerClick();
    pump();
    EXPECT_EQ(row->getNameLabel().getText(), "Empty");
    EXPECT_FALSE(row->getEnableButton().isEnabled());
}

TEST(EffectRowUI, InLiveModeTheSwitchIsOnOnlyWhileHeld)
{
    EffectsHost chain;
    auto* effect = chain.getEffect(0);
    effect->setPlugin(new GainInstance());
    auto row = rowOf(*chain.getPluginRef(0));
    effect->setLiveMode(true);
    auto& enabled = effect->getEnabledParam();
    enabled.setParamValue(0.0f);
    pump();
    auto& button = row->getEnableButton();
    juce::Component& pressed = button; // the mouse handlers, as the mouse would call them
    EXPECT_FALSE(switchIsOn(*row));

    pressed.mouseDown(mouseOn(button));
    EXPECT_EQ(enabled.getParamValue(), 1.0f);
    EXPECT_TRUE(enabled.isGesturing());
    pressed.mouseUp(mouseOn(button));
    EXPECT_EQ(enabled.getParamValue(), 0.0f);
    EXPECT_FALSE(enabled.isGesturing());

    effect->setLiveMode(false); // back to a toggle: a click turns it on and it stays on
    pump();
    pressed.mouseDown(mouseOn(button));
    pressed.mouseUp(mouseOn(button));
    pump();
    EXPECT_EQ(enabled.getParamValue(), 1.0f);
}

TEST(EffectRowUI, PaintsThePaletteBackgroundShiftedFromItsParents)
{
    StyleSheet sheet;
    juce::Component rack;
    rack.setLookAndFeel(&sheet);
    EffectsHost chain;
    auto row = rowOf(*chain.getPluginRef(0));
    rack.addAndMakeVisible(*row);

    juce::Image image(juce::Image::ARGB, row->getWidth(), row->getHeight(), true);
    {
        juce::Graphics g(image);
        row->paint(g);
    }
    const auto background = row->findColour(StyleSheet::backgroundColorId);
    EXPECT_EQ(image.getPixelAt(row->getWidth() / 2, row->getHeight() / 2), background);
    EXPECT_NE(background, sheet.findColour(StyleSheet::backgroundColorId));
    EXPECT_NEAR(background.getBrightness(), sheet.findColour(StyleSheet::backgroundColorId).getBrightness() * 0.95f,
                0.01f);

    rack.removeChildComponent(row.get());
    rack.setLookAndFeel(nullptr);
}
