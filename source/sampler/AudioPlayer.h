#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The library preview player: the master adds what it plays into its output. Previews arrive with the
// sampler's own work; until then the player is silent and leaves every block untouched.
class AudioPlayer
{
public:
    AudioPlayer() = default;

    // Preparation: the block size and rate the master works at.
    void prepareToPlay(int samplesPerBlockExpected, double newSampleRate);

    // Audio thread: adds the next preview samples into the block while a preview plays.
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info);

    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate = 44100.0;
    int blockSize = 0;

    JUCE_DECLARE_NON_COPYABLE(AudioPlayer)
};
