/*
 * Paints nothing but the frame into the graph's drawing image and sets up a see-through component
 * with a hand cursor; the pointer's movement is left to the base class.
 */
#include "ui/effects/ringmod/ModGraph.h"

#include "ui/toolkit/RefreshReadiness.h"

ModGraph::ModGraph(InternalPlugin* processor, int xIndex, int yIndex) : XY_Graph(processor, xIndex, yIndex)
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setOpaque(false);
}

void ModGraph::refreshGraph()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    needsRedraw = false;
    auto& image = getDrawingImage();
    // The image is reused, so without this clearing the half-opaque frames would pile up and grow
    // brighter with each refresh.
    image.clear(image.getBounds(), juce::Colours::transparentBlack);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white.withAlpha(0.5f));
    const auto frame = image.getBounds().toFloat().reduced(3.0f);
    g.drawRect(frame.getX(), frame.getY(), juce::jmax(0.0f, frame.getWidth()), juce::jmax(0.0f, frame.getHeight()),
               1.5f);
}
