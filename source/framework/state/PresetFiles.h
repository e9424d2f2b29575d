#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Preset files on disk: Presets/{plug-in}/{pack}/{name}.fx in the user's and the machine-wide presets
// folders. Names are matched literally, ignoring case (never as wildcard patterns, so "a*b" or "?" name
// only themselves), every name becomes one path component, and walks skip symbolic-link cycles.
namespace PresetFiles
{
// {presets root}/{plug-in name as one path component}.
juce::File pluginFolder(const juce::File& presetsRoot, const juce::String& pluginName);

// The file name of a preset: its proper-cased name as one path component plus ".fx"; empty for a
// name with nothing in it.
juce::String fileNameFor(const juce::String& presetName);

// Calls f for every ".fx" file below folder (recursive) until f returns false or stop() is true.
void forEachPresetFile(const juce::File& folder, const std::function<bool(const juce::File&)>& f,
                       const std::function<bool()>& stop = {});

// Every file below folder whose name equals fileName, ignoring case, in walk order.
juce::Array<juce::File> findNamed(const juce::File& folder, const juce::String& fileName);

// The newest of the files (the first of equally new ones); an empty file for none.
juce::File newest(const juce::Array<juce::File>& files);

// True for a file inside the user presets folder (never the machine-wide one).
bool isInUserPresets(const juce::File& file);

// Deletes a preset file that cannot be used, but only inside the user presets folder: machine-wide
// content is only read.
void deleteUnusable(const juce::File& file);

// Writes text to target through a temporary file; false when the target was not replaced.
bool writeReplacing(const juce::File& target, const juce::String& text);
} // namespace PresetFiles
