#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <initializer_list>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A panel's compact view: below its full size one or two views cover the whole panel, and the other children,
// laid out for the full size and covered by them, are hidden, so that none lies past the smaller panel's
// edges. Leaving the compact view shows again exactly the children it hid. Message thread.
class CompactView
{
public:
    // Hides every shown child of the panel but the covering views, also those shown since the last call.
    void enter(juce::Component& panel, std::initializer_list<const juce::Component*> covering);
    void leave();

private:
    juce::Array<juce::Component::SafePointer<juce::Component>> hidden;
};
