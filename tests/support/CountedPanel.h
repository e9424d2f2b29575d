#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A panel that counts the live instances, so a test sees that whoever owns it deleted it exactly once.
struct CountedPanel : juce::Component
{
    static inline int alive = 0;

    CountedPanel(int width, int height)
    {
        ++alive;
        setSize(width, height);
    }
    ~CountedPanel() override { --alive; }
};
