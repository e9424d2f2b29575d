#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <functional>

// A panel that shows the tooltip of whatever component gains the keyboard focus. Nothing in the screens
// creates one yet. Message thread.
class HelpWindow : public ColorShiftingComponent, public juce::FocusChangeListener
{
public:
    HelpWindow();
    ~HelpWindow() override;

    const juce::String& getText() const noexcept { return text; }

    // Whether the host process has the foreground; tests replace it (a bare X server never has it).
    std::function<bool()> isForeground = [] { return juce::Process::isForegroundProcess(); };

    void globalFocusChanged(juce::Component* focused) override;
    void paint(juce::Graphics& g) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HelpWindow)
};
