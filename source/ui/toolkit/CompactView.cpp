/*
 * Pairs enter and leave through a list of weak pointers, so a child deleted in between is passed
 * over.
 */
#include "ui/toolkit/CompactView.h"

void CompactView::enter(juce::Component& panel, std::initializer_list<const juce::Component*> covering)
{
    // Children already hidden stay off the list, so repeated calls add no duplicates.
    for (auto* child : panel.getChildren())
        if (child->isVisible() && std::find(covering.begin(), covering.end(), child) == covering.end())
        {
            child->setVisible(false);
            hidden.add(child);
        }
}

void CompactView::leave()
{
    for (auto& child : hidden)
        if (child != nullptr)
            child->setVisible(true);
    hidden.clear();
}
