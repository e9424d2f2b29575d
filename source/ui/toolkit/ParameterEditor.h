#pragma once

#include "framework/params/MidiParam.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/turntable/MidiMonitor.h"

// A small panel for one parameter: a two-thumb slider narrows its working range inside its maximum range,
// a monitor lists the MIDI messages reaching the plug-in, "learn" maps the selected one to the parameter,
// and the map list marks mapped messages as the fine half of a 14-bit pair. The parameter is held weakly:
// once it has gone (its effect was unloaded) the controls do nothing. Message thread.
class ParameterEditor : public juce::Component
{
public:
    static constexpr int defaultWidth = 420;
    static constexpr int defaultHeight = 400;
    static constexpr float minimumLowProportion = 0.99f;
    static constexpr float minimumHighProportion = 0.1f;
    static constexpr float minimumWidthProportion = 0.01f;

    // The messages mapped to the parameter, one row each; a click toggles a row's fine mark.
    class MidiMapUI : public juce::Component
    {
    public:
        static constexpr int rowPitch = 22;

        explicit MidiMapUI(MidiParam* param);

        void mouseDown(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

    private:
        juce::WeakReference<MidiParam> param;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiMapUI)
    };

    explicit ParameterEditor(MidiParam* param);
    ~ParameterEditor() override;

    void resized() override;

    juce::Slider& getRangeSlider() noexcept { return rangeSlider; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    MidiMonitor& getMonitor() noexcept { return monitor; }
    MidiMapUI& getMapList() noexcept { return mapList; }

private:
    void applyRange(bool byUser);
    void learnSelected();

    juce::WeakReference<MidiParam> param;
    juce::Slider rangeSlider;
    juce::TextButton learnButton { "learn" };
    MidiMonitor monitor;
    MidiMapUI mapList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterEditor)
};
