#pragma once

#include "framework/fx/PluginReferencer.h"
#include "ui/toolkit/ColorShiftingComponent.h"

class MySharedData;

// The preset selector of plug-in panels and effect rows: the current preset's name (between asterisks
// while it has unsaved edits) and a menu of the presets grouped by pack, or of the programs of a plug-in
// that is not one of the system's own. Made on an effect slot, it lists the slot's current plug-in. The
// plug-in's preset lock is only ever tried: while it is busy the menu stays empty until the next refresh.
// Message thread.
class PresetsComboBox : public ColorShiftingComponent,
                        public juce::AudioProcessorListener,
                        public juce::ChangeListener,
                        private PluginEffect::InstanceLeavingListener
{
public:
    explicit PresetsComboBox(juce::AudioPluginInstance* plugin);
    explicit PresetsComboBox(PluginReferencer* slot);
    ~PresetsComboBox() override;

    void setPlugRef(PluginReferencer* slot);
    void setPlugin(juce::AudioPluginInstance* plugin);
    // The plug-in given, else the slot's current one; null when there is neither.
    juce::AudioPluginInstance* getPluginInstance() const;

    // Rebuilds the text and the menu, once the box is on a shown window.
    void refreshUI();
    void refreshGeneric();

    const juce::PopupMenu& getMenu() const noexcept { return menu; }
    const juce::String& getDisplayText() const noexcept { return displayText; }
    juce::PopupMenu::Options menuOptions();
    // The menu's result: item k loads preset (or program) k - 1; below 1 nothing.
    static void myPopupCallback(int result, PresetsComboBox* box);

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void listenToPlugin(juce::AudioPluginInstance* p);
    void stopListeningToPlugin(juce::AudioPluginInstance* p);
    // An instance about to be deleted is let go of first, so the box never reaches into it afterwards.
    void instanceClosing(juce::AudioPluginInstance& instance) override;

    juce::PopupMenu menu;
    juce::AudioPluginInstance* plugin = nullptr;
    juce::ReferenceCountedObjectPtr<PluginReferencer> plugRef;
    juce::AudioPluginInstance* listenedInstance = nullptr;
    juce::String displayText;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetsComboBox)
};
