#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A panel's compact view: below its full size one child covers the whole panel, and the others, laid out
// for the full size and covered by it, are hidden, so that none lies past the smaller panel's edges. Leaving
// the compact view shows again exactly the children it hid. Message thread.
class CompactView
{
public:
    // Hides every shown child of the panel but the covering view, also those shown since the last call.
    void enter(juce::Component& panel, juce::Component& covering);
    void leave();

private:
    juce::Array<juce::Component::SafePointer<juce::Component>> hidden;
};
