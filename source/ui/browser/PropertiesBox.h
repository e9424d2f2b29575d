#pragma once

#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// The strip at the bottom of the browser window: name, pack and author of the selected result, and a
// "Load" button for presets and clips.
class PropertiesBox : public ColorShiftingComponent, public juce::Button::Listener
{
public:
    explicit PropertiesBox(InternalPlugin* plugin);

    void setItem(juce::ValueTree item);
    const juce::ValueTree& getItem() const noexcept { return item; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }

    // The line the box shows for its item.
    juce::String getLine() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    void loadPreset();
    void loadClip();
    void hideBrowser();

    juce::ValueTree item;
    juce::TextButton loadButton { "Load" };
    juce::WeakReference<InternalPlugin> plugin;

    JUCE_DECLARE_NON_COPYABLE(PropertiesBox)
};
