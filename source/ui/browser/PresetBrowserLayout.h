#pragma once

#include "framework/plugin/InternalPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The preset, pack and clip browser of one plug-in object. Until the store browser exists it names the
// object whose presets it will show.
class PresetBrowserLayout : public juce::Component
{
public:
    explicit PresetBrowserLayout(InternalPlugin* plugin);

    InternalPlugin* getPlugin() const noexcept { return plugin.get(); }
    void paint(juce::Graphics& g) override;

private:
    juce::WeakReference<InternalPlugin> plugin;

    JUCE_DECLARE_NON_COPYABLE(PresetBrowserLayout)
};
