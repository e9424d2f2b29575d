#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The built VST3 bundles, hosted through JUCE's own VST3 host (a real load across the binary boundary).
// One format manager serves the whole test process and a module, once loaded, stays loaded until the run
// ends: unloading it and loading it again crashes in the plug-in's window-system teardown.
namespace Vst3Host
{
// The product's bundle.
juce::File bundle();
// The test gain: a stereo "Gain" from -24 to 24 dB (label "dB", default 0 dB), an Off/On "Bypass" and a
// small binary state of both values.
juce::File testGainBundle();

// The product bundle's plug-in description, or nullptr (with the reason in error) when it cannot be scanned.
const juce::PluginDescription* description(juce::String& error);
// The first plug-in description of any bundle, scanned once per run.
const juce::PluginDescription* description(const juce::File& bundle, juce::String& error);

// A new instance of the product, prepared by the host side for the given rate and maximum block size;
// nullptr on failure.
std::unique_ptr<juce::AudioPluginInstance> createInstance(double sampleRate, int blockSize, juce::String& error);
// The same for the first plug-in of any bundle.
std::unique_ptr<juce::AudioPluginInstance> createInstance(const juce::File& bundle, double sampleRate, int blockSize,
                                                          juce::String& error);
} // namespace Vst3Host
