#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The known list's scanner. Plug-in builds have no stand-alone application object and always scan in
// the process; the separate worker process is not built yet, so every scan runs here.
class CustomPluginScanner : public juce::KnownPluginList::CustomScanner
{
public:
    bool findPluginTypesFor(juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                            const juce::String& fileOrIdentifier) override;
    void scanFinished() override {}
};
