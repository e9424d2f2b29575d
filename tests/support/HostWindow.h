#pragma once

#include "support/XScreenDriver.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The window a host gives a plug-in's editor, as the checks on the X server open it: at (40, 30), without
// a title bar, sized to the editor.
namespace HostWindow
{
inline const juce::Point<int> topLeft { 40, 30 };

// The window holding the editor; null when the server had not placed it after maxMs.
std::unique_ptr<juce::DocumentWindow> open(juce::AudioProcessorEditor& editor, const XScreenDriver& driver, int maxMs);
} // namespace HostWindow
