#pragma once

#include "ui/effects/filters/FilterGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

#include <array>
#include <memory>

class DelayProcessor;

// The delay's panel: the two taps side by side, each with its level, feedback, pan and time bars over the
// response graph of its filter (the handle sets the sweep's centre and resonance) and the filter's four
// controls below; "Dry" and "Wet" faders at the right edge. The filter controls take their names and tips
// from the filter's character. Message thread.
class DelayUI : public ColorShiftingComponent, public juce::ChangeListener, public juce::AsyncUpdater
{
public:
    // Gives the engine the makers of the DelayProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    static constexpr int fullWidth = 880, fullHeight = 400;
    static constexpr int minWidth = 100, minHeight = 60;

    explicit DelayUI(DelayProcessor* processor);
    ~DelayUI() override;

    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { triggerAsyncUpdate(); }
    // The filter controls' names and tips from each tap filter's character.
    void handleAsyncUpdate() override;

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    int getNumSliders() const noexcept { return sliders.size(); }
    FilterGraph& getGraph(int tap) { return *graphs[(size_t) tap]; }

    // A parameter's host name as a tap-less label: "Feedback 2" -> "Feedback", "LFO Rate 1" -> "Rate".
    static juce::String labelFor(const juce::String& hostName);

private:
    DelayProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;
    std::array<std::unique_ptr<FilterGraph>, 2> graphs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DelayUI)
};
