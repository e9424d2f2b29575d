/*
 * Copies the selector's own colours to children and grandchildren, then sets the green thumb last
 * so that no copied colour replaces it.
 */
#include "ui/editor/QV_AudioDevSelector.h"

void QV_AudioDevSelector::recolour(juce::Component& child)
{
    copyAllExplicitColoursTo(child);
    child.setColour(juce::Slider::thumbColourId, juce::Colours::green);
}

void QV_AudioDevSelector::colourChanged()
{
    for (auto* child : getChildren())
    {
        recolour(*child);
        for (auto* grandChild : child->getChildren())
            recolour(*grandChild);
    }
}
