#pragma once

#include "ui/rack/DynamicControl.h"
#include "ui/sampler/SamplerPad.h"

// The "Samplers" panel: one pad per player in a grid of square cells, growing to fit its pads. It keeps the
// players it was given for its whole life. Message thread.
class PadsContainer : public DynamicControl
{
public:
    PadsContainer(juce::Array<SamplePlayer*> samplers, int rows);
    ~PadsContainer() override;

    int getNumPads() const noexcept { return pads.size(); }
    SamplerPad* getPad(int i) const noexcept { return pads[i]; }
    int getRows() const noexcept { return rows; }

    void mouseDown(const juce::MouseEvent&) override { repaint(); }
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Array<SamplePlayer*> samplers;
    juce::OwnedArray<SamplerPad> pads;
    int rows = 1;

    JUCE_DECLARE_NON_COPYABLE(PadsContainer)
};
