#pragma once

#include "ui/effects/filters/FilterGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

#include <memory>

class ReverbProcessor;

// The reverb's panel: "Mix" and "Size" over "Width", "Damping" and "PreDelay" on the left, the filter's
// cutoff, Q and LFO knobs along the bottom under its on/off switch, and on the right the filter's response
// graph over the LFO's waveform. The graphs grey out while the filter is off. Message thread.
class Reverb_Editor : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    // Gives the engine the makers of the ReverbProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit Reverb_Editor(ReverbProcessor* processor);
    ~Reverb_Editor() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { refreshUI(); }
    // A panel opened on a switched-off filter shows it so at once, not at the next change.
    void parentHierarchyChanged() override { refreshUI(); }
    // The graphs follow the filter's "Enabled", once the panel is on screen.
    void refreshUI();

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    int getNumSliders() const noexcept { return sliders.size(); }
    FilterGraph& getFilterGraph() noexcept { return *filterGraph; }
    WaveGeneratorGraph& getWaveGraph() noexcept { return *waveGraph; }
    QV_Button& getFilterButton() noexcept { return *filterButton; }
    juce::TextButton& getFreezeButton() noexcept { return freezeButton; }

private:
    ReverbProcessor* processor;
    juce::TextButton freezeButton { "Freeze" };
    std::unique_ptr<FilterGraph> filterGraph;
    std::unique_ptr<QV_Button> filterButton;
    juce::OwnedArray<QV_Slider> sliders;
    std::unique_ptr<WaveGeneratorGraph> waveGraph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Reverb_Editor)
};
