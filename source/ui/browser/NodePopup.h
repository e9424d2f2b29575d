#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Shows a node's properties in a menu at the mouse, one sub-menu per child ("property : value" items),
// then the node's own properties. For administrators; nothing is done with the choice.
void displayAsPopup(juce::ValueTree node);
