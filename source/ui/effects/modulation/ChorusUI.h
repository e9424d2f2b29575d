#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

#include <memory>

class ChorusProcessor;

// The chorus's panel: the LFO's running waveform over Mix, Freq, Delay and Depth ("Stereo" has no place),
// with a marker over the graph: a white line at the centre and a yellow-green one that moves left as the
// current delay grows. The marker follows the panel's repaints; its timer is never started. Message thread.
class ChorusUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::Timer
{
public:
    // Gives the engine the makers of the ChorusProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    static constexpr int markerHeight = 40;

    explicit ChorusUI(ChorusProcessor* processor);
    ~ChorusUI() override;

    void paint(juce::Graphics&) override {}
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override { repaint(); }
    void buttonClicked(juce::Button*) override {}

    // Where the delay line is drawn: (0.5 - 2 p / L) x width, truncated, for the published delay p.
    int getMarkerX() const;

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    WaveGeneratorGraph& getGraph() noexcept { return *graph; }

private:
    ChorusProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;
    std::unique_ptr<WaveGeneratorGraph> graph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChorusUI)
};
