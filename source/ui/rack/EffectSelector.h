#pragma once

#include "framework/fx/PluginReferencer.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// The strip at the top of an effect panel that names the slot's effect and, when pressed, offers every known
// effect in a menu sorted by the slot menus' shared order; choosing one loads it into the slot. Message
// thread.
class EffectSelector : public ColorShiftingComponent, public juce::ChangeListener, public juce::AsyncUpdater
{
public:
    static constexpr int sortMenuBase = 1000;
    static constexpr int sortMenuLast = 1100;

    explicit EffectSelector(PluginReferencer* slot);
    ~EffectSelector() override;

    PluginReferencer* getSlot() const noexcept { return slot.get(); }
    // The text the strip shows: the effect's name, "<load>" without an effect object, " - " without a slot.
    juce::String getShownText() const;

    // The menu the strip opens: the known effects, a separator, "Manage Plugins" and "Sort By".
    juce::PopupMenu buildMenu() { return buildMenu(*sharedData); }
    static juce::PopupMenu buildMenu(MySharedData& shared);
    // What a menu result does for a slot: sorts, loads, or (dismissed, "Manage Plugins") nothing here.
    static void menuCallback(int result, PluginReferencer* slot);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override { repaint(); }

private:
    PluginReferencer::Ptr slot;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectSelector)
};
