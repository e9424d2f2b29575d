#pragma once

#include <memory>

#include "ui/editor/QV_AudioDevSelector.h"

class MySharedData;

// The stand-alone program's audio and MIDI settings: the device selector on the shared device manager,
// recoloured to the palette, under the program's switch that mutes its input against a feedback loop.
// Message thread.
class AudioSettingsLayout : public juce::Component
{
public:
    static constexpr int defaultWidth = 400, defaultHeight = 500;
    static constexpr int maxChannels = 16;

    explicit AudioSettingsLayout(juce::AudioDeviceManager* manager);
    ~AudioSettingsLayout() override;

    void resized() override;

    QV_AudioDevSelector& getSelector() noexcept { return *selector; }
    // Null outside the stand-alone program.
    juce::ToggleButton* getMuteButton() const noexcept { return muteButton.get(); }

private:
    std::unique_ptr<QV_AudioDevSelector> selector;
    std::unique_ptr<juce::ToggleButton> muteButton;
    std::unique_ptr<juce::Label> muteLabel;
    juce::AudioDeviceManager* deviceManager;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioSettingsLayout)
};
