#include "ui/editor/AudioSettingsLayout.h"

#include "framework/shared/MySharedData.h"

AudioSettingsLayout::AudioSettingsLayout(juce::AudioDeviceManager* manager) : deviceManager(manager)
{
    // Without a manager there is nothing to select; the panel stays empty rather than failing.
    if (deviceManager != nullptr)
    {
        selector = std::make_unique<QV_AudioDevSelector>(*deviceManager, 0, maxChannels, 0, maxChannels,
                                                         true,   // MIDI inputs
                                                         true,   // MIDI output
                                                         true,   // stereo pairs
                                                         false); // advanced options shown
        addAndMakeVisible(*selector);
    }
    setRepaintsOnMouseActivity(true);
    setOpaque(false);
    setSize(defaultWidth, defaultHeight);
}

AudioSettingsLayout::~AudioSettingsLayout() = default;

void AudioSettingsLayout::resized()
{
    if (selector == nullptr)
        return;
    selector->setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    selector->sendLookAndFeelChange();
    selector->setBounds(10, 10, getWidth() - 20, getHeight() - 20);
}
