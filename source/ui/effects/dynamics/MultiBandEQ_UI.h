#pragma once

#include "ui/analysis/FFTGraphView.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

class MultiBandEQProcessor;

// The four-band EQ's panel: the output spectrum on top, the four band gains as sliders below. The
// crossover frequencies have no control here. Message thread.
class MultiBandEQ_UI : public ColorShiftingComponent, public juce::Timer
{
public:
    // Gives the engine the makers of the MultiBandEQProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit MultiBandEQ_UI(MultiBandEQProcessor* processor);
    ~MultiBandEQ_UI() override;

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
    void resized() override;
    void paint(juce::Graphics& g) override;

    MultiBandEQProcessor* processor;
    QV_Slider hiSlider, midSlider, midHiSlider, lowSlider;
    // Last, so that it is destroyed first: its thread stops before anything it reads goes.
    std::unique_ptr<FFTGraphView> spectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MultiBandEQ_UI)
};
