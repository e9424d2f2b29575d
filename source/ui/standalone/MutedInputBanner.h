#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The strip above the stand-alone program's editor while its input is muted: the notice and a button to the
// audio settings, where the mute can be switched off. Message thread.
class MutedInputBanner : public juce::Component, private juce::Button::Listener
{
public:
    static constexpr int height = 30;
    static inline const juce::String notice { "Audio input is muted to avoid feedback loop" };

    MutedInputBanner();
    ~MutedInputBanner() override;

    // What the "Settings..." button opens.
    std::function<void()> onSettings;

    juce::TextButton& getSettingsButton() noexcept { return settingsButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked(juce::Button*) override;

    juce::Label notification { "notification", notice };
    juce::TextButton settingsButton { "Settings..." };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MutedInputBanner)
};
