#pragma once

#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class SearchLayout;
class PropertiesBox;

// The browser window's content: the search panel above a properties box for the selected result. It
// sizes and centres itself; its one owner is the window that shows it, and it hides itself after a load.
class PresetBrowserLayout : public ColorShiftingComponent, public juce::Button::Listener, public juce::Timer
{
public:
    explicit PresetBrowserLayout(InternalPlugin* plugin);
    ~PresetBrowserLayout() override;

    InternalPlugin* getPlugin() const noexcept { return plugin.get(); }
    SearchLayout& getSearchLayout() noexcept { return *searchLayout; }
    PropertiesBox& getPropertiesBox() noexcept { return *propertiesBox; }

    // Shows item in the properties box, which is visible exactly while item is valid.
    void selectionChanged(juce::ValueTree item);
    void hidePropertiesBox();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void buttonClicked(juce::Button*) override {}
    void timerCallback() override {}

private:
    juce::WeakReference<InternalPlugin> plugin;
    std::unique_ptr<SearchLayout> searchLayout;
    std::unique_ptr<PropertiesBox> propertiesBox;

    JUCE_DECLARE_NON_COPYABLE(PresetBrowserLayout)
};
