#pragma once

#include "framework/plugin/InternalPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class UserInfoBox;

// The panel that saves a plug-in object's current preset. Until the save form exists it is a titled panel
// of fixed size naming the preset it will save, with the card of the user it will be saved as.
class PresetSavePanel : public juce::Component
{
public:
    static constexpr int defaultWidth = 400, defaultHeight = 250;

    static constexpr int cardHeight = 80;

    explicit PresetSavePanel(InternalPlugin* plugin);
    ~PresetSavePanel() override;

    InternalPlugin* getPlugin() const noexcept { return plugin.get(); }
    UserInfoBox& getUserCard() const noexcept { return *userCard; }
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::WeakReference<InternalPlugin> plugin;
    std::unique_ptr<UserInfoBox> userCard;

    JUCE_DECLARE_NON_COPYABLE(PresetSavePanel)
};
