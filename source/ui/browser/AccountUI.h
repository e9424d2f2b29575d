#pragma once

#include "framework/plugin/InternalPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The account screen (sign-in, profile) of a plug-in object. Until the account pages exist it is a titled
// panel of fixed size naming the object it belongs to.
class AccountUI : public juce::Component
{
public:
    static constexpr int defaultWidth = 400, defaultHeight = 300;

    explicit AccountUI(InternalPlugin* plugin);

    InternalPlugin* getPlugin() const noexcept { return plugin.get(); }
    void paint(juce::Graphics& g) override;

private:
    juce::WeakReference<InternalPlugin> plugin;

    JUCE_DECLARE_NON_COPYABLE(AccountUI)
};
