#pragma once

#include "framework/fx/PluginReferencer.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"

// The rack row of one slot: the effect's name, its "enabled" switch (a parameter button: a toggle, or in
// live mode on only while held), a selector of the known effects, and
// buttons that remove the effect and open its window. Every row registers itself in a process-wide list,
// so that an instance about to be deleted can be taken out of the rows that show it. Message thread.
class EffectRowUI : public ColorShiftingComponent, private juce::ChangeListener
{
public:
    explicit EffectRowUI(PluginReferencer* slot);
    ~EffectRowUI() override;

    // For every row, last to first, whose slot's effect hosts the instance: the slot removes its plug-in,
    // the row's switch goes off without notification and the row refreshes. Nothing for a null instance.
    static void clearEffectRowsFor(juce::AudioPluginInstance* instance);

    // Brings the name, the switch and the buttons up to date with the slot.
    void refresh();

    // The known effects, sorted as the slot menus are; choosing one loads it into the slot.
    juce::PopupMenu getEffectMenu() const;
    void chooseEffect(int menuResult);

    PluginReferencer* getSlot() const { return slot.get(); }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    QV_Button& getEnableButton() noexcept { return enableButton; }
    juce::TextButton& getSelectButton() noexcept { return selectButton; }
    juce::TextButton& getRemoveButton() noexcept { return removeButton; }
    juce::TextButton& getEditButton() noexcept { return editButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void bindToEffect();
    MidiParam* getEnabledParam() const { return boundEnabled.get(); }
    PluginEffect* getEffect() const;

    // Weak: a row kept after its chain has gone shows an empty slot instead of reaching into a dead chain.
    juce::WeakReference<PluginReferencer> slot;
    juce::WeakReference<MidiParam> boundEnabled; // the "enabled" of the slot's present effect
    juce::Label nameLabel;
    QV_Button enableButton { nullptr };
    juce::TextButton selectButton { "FX" }, removeButton { "X" }, editButton { "Edit" };

    static juce::Array<EffectRowUI*>& registry();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectRowUI)
};
