#pragma once

#include "framework/plugin/InternalPlugin.h"

// The plug-in object's "Plug Load-Save Thread": state and preset loading and preset saving run on it.
// It is created stopped; the loading jobs arrive with host state and presets.
class InternalPlugin::PlugLoadSave : public juce::Thread
{
public:
    explicit PlugLoadSave(InternalPlugin& ownerPlugin) : juce::Thread("Plug Load-Save Thread"), owner(ownerPlugin) {}
    ~PlugLoadSave() override { stopThread(6000); }

    bool isLoadingNow() const noexcept { return loading.load(); }
    bool isSavingNow() const noexcept { return saving.load(); }

private:
    void run() override
    {
        while (! threadShouldExit())
            wait(-1);
    }

    InternalPlugin& owner;
    std::atomic<bool> loading { false }, saving { false };

    JUCE_DECLARE_NON_COPYABLE(PlugLoadSave)
};
