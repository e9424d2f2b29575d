#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A signal an audio modulation source may follow: a named input channel of its owner.
struct ModSource
{
    juce::String identifier;
    juce::String displayName;
    int channel = 0;
    bool isSkipped = false;
    juce::AudioBuffer<float>* buffer = nullptr;
};
