#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The values the host sees, kept with the host's state alone (presets and slot states keep none). Some host
// parameters re-expose a value that no scene keeps (the crossfader is a setting), and the others only return
// once the load job has run: a host that reads its parameters right after restoring a state must find them
// as they were saved.
namespace HostParameterValues
{
// Replaces the node's child of host values with the processor's current ones.
void save(juce::AudioProcessor& processor, juce::ValueTree node);
// Sets every host parameter the node's child names to its stored value (clamped; non-finite ones skipped).
// Nothing changes for a state from before the values were kept.
void restore(juce::AudioProcessor& processor, const juce::ValueTree& node);
// The same for the named parameters alone.
void restore(juce::AudioProcessor& processor, const juce::ValueTree& node, const juce::StringArray& names);
// Whether the node keeps a usable host value of that name: a restore of the node then gives it its value.
bool keeps(const juce::ValueTree& node, const juce::String& name);
// The same from a node that another thread may replace under the given lock. Settings put some host values
// back to their start (the crossfader to the middle): the last host state restored keeps its values.
void restoreAfterSettings(juce::AudioProcessor& processor, const juce::ValueTree& node, juce::CriticalSection& lock);
} // namespace HostParameterValues
