#pragma once

#include "framework/plugin/InternalPlugin.h"

// The plug-in object's "Preset Searching" thread. It is created stopped; the search itself arrives
// with presets.
class InternalPlugin::PresetSearcher : public juce::Thread
{
public:
    explicit PresetSearcher(InternalPlugin& ownerPlugin) : juce::Thread("Preset Searching"), owner(ownerPlugin) {}
    ~PresetSearcher() override { stopThread(3000); }

private:
    void run() override
    {
        while (! threadShouldExit())
            wait(-1);
    }

    InternalPlugin& owner;

    JUCE_DECLARE_NON_COPYABLE(PresetSearcher)
};
