#include "sampler/AudioPlayer.h"

void AudioPlayer::prepareToPlay(int samplesPerBlockExpected, double newSampleRate)
{
    blockSize = samplesPerBlockExpected;
    sampleRate = newSampleRate;
}
