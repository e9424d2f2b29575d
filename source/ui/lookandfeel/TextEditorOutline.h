#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The colour of a text field's one-pixel outline: its outline colour, at half alpha while disabled, and its
// focused-outline colour while it has the keyboard focus and takes typing.
namespace TextEditorOutline
{
juce::Colour colourFor(const juce::TextEditor& editor, bool hasKeyboardFocus);
}
