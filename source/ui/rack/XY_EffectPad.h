#pragma once

#include "ui/toolkit/XY_Graph.h"

// The pad of an effect panel: two of the slot's parameters as one point, drawn as a glow whose hue follows
// the point. Message thread.
class XY_EffectPad : public XY_Graph
{
public:
    XY_EffectPad() : XY_Graph(nullptr, -1, -1) {}

    // The point in the pad's pixels and the glow's colour for the two values (0..1), with the accent colour.
    static juce::Point<float> pointFor(float x, float y, int width, int height);
    static juce::Colour colourFor(juce::Colour accent, float x, float y);

    void refreshGraph() override;
    void describeGraph(FrameSignature& frame) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(XY_EffectPad)
};
