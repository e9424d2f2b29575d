#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The first component of type T at or below c, depth first; null when there is none. For finding an
// editor's panel inside a window whose layers the test does not build itself.
template <typename T>
T* findIn(juce::Component& c)
{
    if (auto* found = dynamic_cast<T*>(&c))
        return found;
    for (auto* child : c.getChildren())
        if (auto* found = findIn<T>(*child))
            return found;
    return nullptr;
}
