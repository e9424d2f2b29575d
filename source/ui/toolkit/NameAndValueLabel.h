#pragma once

#include "framework/params/MidiParam.h"

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

class QV_Slider;

// The caption of every QV_Slider: the parameter's name and, for a moment after each change (1 s) or while
// the mouse enters the control (0.5 s), its value in readable units: note names, beat lengths, ratios,
// k/s/µs scaling and a number of decimals that follows the magnitude. It takes no clicks: the slider opens
// its editor on a double-click. Message thread.
class NameAndValueLabel : public juce::Label, public juce::Timer, public juce::ChangeListener
{
public:
    static constexpr int changeShowMs = 1000;
    static constexpr int hoverShowMs = 500;

    NameAndValueLabel(QV_Slider* slider, juce::String name);
    ~NameAndValueLabel() override;

    void refreshSliderLink(QV_Slider* slider);
    void setName(const juce::String& newName) override;
    const juce::String& getShownName() const noexcept { return name; }
    // The name as drawn: whole where it fits the width at the least legible height, else its short form.
    juce::String getCaption() const;

    // After a change of the parameter: the value for a second, when it moved.
    void valueUpdated();
    // On hover: the value for half a second.
    void showValue();
    juce::String getCurrentValueString();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void paint_as_label(juce::Graphics& g, juce::Colour colour);
    void timerCallback() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

private:
    void stopListening();
    void showCaption(juce::NotificationType notification);

    QV_Slider* slider;
    juce::String name;
    float lastValue = -1.0f;
    juce::WeakReference<MidiParam> param;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NameAndValueLabel)
};
