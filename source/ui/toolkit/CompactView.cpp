#include "ui/toolkit/CompactView.h"

void CompactView::enter(juce::Component& panel, juce::Component& covering)
{
    for (auto* child : panel.getChildren())
        if (child != &covering && child->isVisible())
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
