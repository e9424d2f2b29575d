#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The library's preview player, owned by the shared data and played by the master. This build has no
// preview playback yet: the player never plays, so it leaves every buffer untouched.
class AudioPlayer : public juce::AudioSource
{
public:
    AudioPlayer() = default;

    void prepareToPlay(int samplesPerBlockExpected, double newSampleRate) override;
    void releaseResources() override {}
    // Audio thread.
    void getNextAudioBlock(const juce::AudioSourceChannelInfo&) override {}

    double getSampleRate() const noexcept { return sampleRate; }
    bool isPlaying() const noexcept { return false; }

private:
    double sampleRate = 44100.0;
    int blockSize = 512;

    JUCE_DECLARE_NON_COPYABLE(AudioPlayer)
};
