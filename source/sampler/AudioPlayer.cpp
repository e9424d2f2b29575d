#include "sampler/AudioPlayer.h"

void AudioPlayer::prepareToPlay(int samplesPerBlockExpected, double newSampleRate)
{
    blockSize = samplesPerBlockExpected;
    sampleRate = newSampleRate;
}

void AudioPlayer::getNextAudioBlock(const juce::AudioSourceChannelInfo&)
{
    // Nothing plays yet.
}
