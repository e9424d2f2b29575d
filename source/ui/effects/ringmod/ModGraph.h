#pragma once

#include "ui/toolkit/XY_Graph.h"

// The ring modulator's handle area: see-through over the scope, a thin frame, and a handle that sets the
// carrier rate (horizontal) and the effect's "Mix" (vertical). Message thread.
class ModGraph : public XY_Graph
{
public:
    ModGraph(InternalPlugin* processor, int xIndex, int yIndex);

    void refreshGraph() override;
    // A frame that never moves: only the handle, which the graph describes itself.
    void describeGraph(FrameSignature& frame) override { frame.add(getWidth()).add(getHeight()); }
    bool needsRedraw = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModGraph)
};
