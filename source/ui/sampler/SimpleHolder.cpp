/*
 * Shows one owned, possibly null, child inside a fixed margin.
 */
#include "ui/sampler/SimpleHolder.h"

SimpleHolder::SimpleHolder(juce::Component* childToOwn) : child(childToOwn)
{
    if (child != nullptr)
        addAndMakeVisible(*child);
}

SimpleHolder::~SimpleHolder() = default;

void SimpleHolder::resized()
{
    // Under 8 pixels the child gets 0.
    if (child != nullptr)
        child->setBounds(4, 4, std::max(0, getWidth() - 8), std::max(0, getHeight() - 8));
}
