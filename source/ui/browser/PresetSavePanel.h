#pragma once

#include "framework/plugin/InternalPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The panel that saves a plug-in object's current preset. Until the save form exists it is a titled panel
// of fixed size naming the preset it will save.
class PresetSavePanel : public juce::Component
{
public:
    static constexpr int defaultWidth = 400, defaultHeight = 250;

    explicit PresetSavePanel(InternalPlugin* plugin);

    InternalPlugin* getPlugin() const noexcept { return plugin.get(); }
    void paint(juce::Graphics& g) override;

private:
    juce::WeakReference<InternalPlugin> plugin;

    JUCE_DECLARE_NON_COPYABLE(PresetSavePanel)
};
