#pragma once

#include "ui/analysis/FFTGraphView.h"
#include "ui/effects/eq/EQSlider.h"
#include "ui/toolkit/ColorShiftingComponent.h"

class GraphicEQProcessor;

// The graphic equaliser's editor: a bar per band over the live spectrum, and a gain curve drawn by
// pressing and dragging across the bars (the band under the pointer takes the pointer's height).
// Message thread.
class GraphicEQUI : public ColorShiftingComponent, private juce::Timer
{
public:
    // Gives the engine the makers of the GraphicEQProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit GraphicEQUI(GraphicEQProcessor* processor);
    ~GraphicEQUI() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override { handleMouse(e); }
    void mouseDrag(const juce::MouseEvent& e) override { handleMouse(e); }
    void handleMouse(const juce::MouseEvent& e);

    GraphicEQProcessor* processor;
    std::unique_ptr<FFTGraphView> spectrum;
    juce::OwnedArray<EQSlider> sliders;

private:
    // The spectrum drawn behind the bars moves on its own: followed 20 times a second.
    // Repaints when the spectrum drew a new picture since the last tick.
    void timerCallback() override
    {
        if (const auto frames = spectrum->framesRendered.load(); frames != paintedFrames)
        {
            paintedFrames = frames;
            repaint();
        }
    }
    juce::uint32 paintedFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GraphicEQUI)
};
