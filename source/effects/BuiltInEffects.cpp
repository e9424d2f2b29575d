/*
 * Gives a stereo-in, stereo-out plug-in its type number and display name, and stops its load
 * threads before it is destroyed.
 */
#include "effects/BuiltInEffects.h"

PassThroughEffect::PassThroughEffect(int typeNumber, const char* displayName)
    : InternalPlugin(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      name(displayName)
{
    uniqueId = typeNumber;
}

PassThroughEffect::~PassThroughEffect() { stopLoadThreads(); }
