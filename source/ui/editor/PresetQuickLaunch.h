#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class InternalPlugin;

// The favourites row under the toolbar: ten slots, as many shown as fit, each holding one preset name. A
// click on an empty slot stores the current preset; a click on a filled slot loads it; a click on its "x"
// empties it. The names live in the slots while the row exists and are written to the plug-in's favourites
// when it is destroyed. Message thread.
class PresetQuickLaunch : public ColorShiftingComponent
{
public:
    static constexpr int numSlots = 10;

    // One slot. It listens to the plug-in, whose change may arrive on any thread, and repaints then.
    class PresetButton : public ColorShiftingComponent, public juce::AudioProcessorListener
    {
    public:
        static constexpr int removeZoneWidth = 25;

        PresetButton(InternalPlugin* plugin, int slot);
        ~PresetButton() override;

        void mouseDown(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}

        const juce::String& getPresetName() const noexcept { return presetName; }
        int getPresetIndex() const noexcept { return presetIndex; }
        // The square that holds the "x" or the "+".
        juce::Rectangle<float> getMarkArea() const;
        // True while the "x" is drawn in its hovered colour.
        bool isRemoveHovered() const;

    private:
        void paintGlint(juce::Graphics& g);

        InternalPlugin* plugin;
        juce::String presetName;
        int presetIndex;
        // Made on the message thread, so that other threads only ever copy it.
        juce::WeakReference<PresetButton> selfReference;

        JUCE_DECLARE_WEAK_REFERENCEABLE(PresetButton)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetButton)
    };

    explicit PresetQuickLaunch(InternalPlugin* plugin);
    ~PresetQuickLaunch() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    PresetButton* getButton(int slot) const { return buttons[slot]; }
    int getNumShown() const;

private:
    InternalPlugin* plugin;
    juce::OwnedArray<PresetButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetQuickLaunch)
};
