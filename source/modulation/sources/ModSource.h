#pragma once

#include <juce_core/juce_core.h>

// A signal an audio modulation source may follow: a named input channel of its owner.
struct ModSource
{
    juce::String name;
    int channel = 0;
};
