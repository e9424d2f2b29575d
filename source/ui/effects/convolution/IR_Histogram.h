#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class ConvolutionProcessor;

// The frame of the impulse-response view: a two-pixel outline in a vertical gradient that brightens under
// the mouse and with the keyboard focus, repainted twice a second. Only the outline is drawn, so the view
// is not opaque: what lies behind it shows through. Message thread.
class IR_Histogram : public juce::Component, private juce::Timer
{
public:
    static constexpr int repaintMs = 500;
    static constexpr int smallestSide = 8;

    explicit IR_Histogram(ConvolutionProcessor* engine);
    ~IR_Histogram() override;

    void paint(juce::Graphics& g) override;
    ConvolutionProcessor* getEngine() const noexcept { return engine; }

private:
    void timerCallback() override { repaint(); }

    ConvolutionProcessor* engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IR_Histogram)
};
