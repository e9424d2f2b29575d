#pragma once

#include <juce_core/juce_core.h>

// File extensions the plug-in reads, in the order in which lookups try them.
inline const juce::StringArray audio_exts { ".wav", ".aif", ".aiff", ".flac", ".mp3" };
inline const juce::StringArray image_exts { ".jpg", ".jpeg", ".png" };
