#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Drags of local files out to other applications, from the store table and the library tree. They go
// through one replaceable function so that a test can record them instead of starting a drag of the
// windowing system. Message thread.
namespace ExternalFileDrag
{
using Performer = std::function<void(const juce::StringArray& files)>;

// Starts a drag of the files (not movable) through the installed function.
void perform(const juce::StringArray& files);

// Replaces the function; an empty one restores the real drag. Returns the one it replaced.
Performer setPerformer(Performer performer);
} // namespace ExternalFileDrag
