#pragma once

#include "framework/plugin/InternalPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

class UserProfileLayout;

// The account screen of a plug-in object: the "MY ACCOUNT" heading over its page, the user profile with
// sign-in, shown in a scrolling view. The page list owns the page.
class AccountUI : public juce::Component, public juce::ChangeListener
{
public:
    static constexpr int defaultWidth = 400, defaultHeight = 300;
    static constexpr int headingHeight = 24;

    explicit AccountUI(InternalPlugin* plugin);
    ~AccountUI() override;

    InternalPlugin* getPlugin() const noexcept { return plugin.get(); }
    UserProfileLayout& getProfilePage() const noexcept;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { resized(); }

private:
    juce::WeakReference<InternalPlugin> plugin;
    juce::OwnedArray<juce::Component> pages;
    juce::Viewport view;

    JUCE_DECLARE_NON_COPYABLE(AccountUI)
};
