#pragma once

// JUCE's audio headers mix float and double in inline code; keep our stricter warnings for our own code.
#include <juce_core/juce_core.h>
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdouble-promotion")
#include <juce_audio_basics/juce_audio_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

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
