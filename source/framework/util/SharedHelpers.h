#pragma once

#include <juce_core/juce_core.h>

// Small helpers every part of the plug-in shares. They hold no state beyond the folder constants.

// Display form of a name: words split at white space, "_" and lower-to-upper case changes, each word
// capitalised ("my_preset name" and "myPresetName" give "My Preset Name"). Preset names are stored
// and compared in this form.
juce::String toProperName (const juce::String& name);

// A Windows-style path made local: backslashes become the platform separator and a leading "C:"
// drive before a separator is dropped. A path without a backslash is returned unchanged.
juce::String cleanFilePath (juce::String path);
