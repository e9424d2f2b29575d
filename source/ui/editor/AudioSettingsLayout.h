#pragma once

#include <memory>

#include "ui/editor/QV_AudioDevSelector.h"

class MySharedData;

// The stand-alone program's audio and MIDI settings: the device selector on the shared device manager,
// recoloured to the palette. Message thread.
class AudioSettingsLayout : public juce::Component
{
public:
    static constexpr int defaultWidth = 400, defaultHeight = 500;
    static constexpr int maxChannels = 16;

    explicit AudioSettingsLayout(juce::AudioDeviceManager* manager);
    ~AudioSettingsLayout() override;

    void resized() override;

    QV_AudioDevSelector& getSelector() noexcept { return *selector; }

private:
    std::unique_ptr<QV_AudioDevSelector> selector;
    juce::AudioDeviceManager* deviceManager;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioSettingsLayout)
};
