#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_audio_utils/juce_audio_utils.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// JUCE's audio and MIDI device selector, recoloured to fit the palette: whenever its colours change it hands
// its own explicitly set colours down two levels of children and gives every slider there a green thumb.
// Message thread.
class QV_AudioDevSelector : public juce::AudioDeviceSelectorComponent
{
public:
    using juce::AudioDeviceSelectorComponent::AudioDeviceSelectorComponent;

    void colourChanged() override;

private:
    void recolour(juce::Component& child);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QV_AudioDevSelector)
};
