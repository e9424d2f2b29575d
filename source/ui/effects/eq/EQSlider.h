#pragma once

#include "ui/toolkit/QV_Slider.h"

// One bar of the graphic equaliser's editor: filled up to its band's gain. It ignores presses and drags
// itself (the editor draws the gain curve across the bars); release, double-click and hover stay the
// slider's own. Message thread.
class EQSlider : public QV_Slider
{
public:
    explicit EQSlider(MidiParam* bandParam);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}
};
