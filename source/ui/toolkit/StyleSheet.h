#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The plug-in's look-and-feel, installed once per process as the default by the shared data; it
// outlives the shared data. The palette, fonts and drawn icons arrive with the interface toolkit; until then it is
// JUCE's own dark scheme.
class StyleSheet : public juce::LookAndFeel_V4
{
public:
    StyleSheet() = default;

    // Makes a new style sheet the process's default look-and-feel unless the default already is one.
    // It stays the default until JUCE shuts down, and is deleted then. Message thread.
    static void installAsDefault();

    static bool isDefault();

    JUCE_DECLARE_NON_COPYABLE(StyleSheet)
};
