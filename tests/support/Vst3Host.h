#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The built VST3 bundle, hosted through JUCE's own VST3 host (a real load across the binary boundary).
// One format manager serves the whole test process and the module, once loaded, stays loaded until the run
// ends: unloading it and loading it again crashes in the plug-in's window-system teardown.
namespace Vst3Host
{
juce::File bundle();

// The bundle's plug-in description, or nullptr (with the reason in error) when it cannot be scanned.
const juce::PluginDescription* description(juce::String& error);

// A new instance prepared by the host side for the given rate and maximum block size; nullptr on failure.
std::unique_ptr<juce::AudioPluginInstance> createInstance(double sampleRate, int blockSize, juce::String& error);
} // namespace Vst3Host
