#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Finding the plug-in types of one file or identifier in the calling process: what the scanner does in
// plug-in builds and what its worker process does for each request. An Audio Unit v3 can only be
// described by instantiating it, which has to happen on the message thread; every other plug-in is read
// by its format.
namespace InProcessPluginScan
{
inline constexpr int auv3SampleRate = 44100;
inline constexpr int auv3BlockSize = 512;
inline constexpr int auv3TimeoutMs = 10000;

bool needsInstantiation(const juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier);

// Any thread. An instantiation runs on the message thread: posted there when called from elsewhere, and
// waited for until the calling thread (or thread-pool job) is asked to stop, which finds no types unless
// the instantiation had begun.
void findTypes(juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
               const juce::String& fileOrIdentifier);
} // namespace InProcessPluginScan
