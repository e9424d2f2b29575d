#pragma once

#include "support/ProcessorFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class SamplePlayer;
class VantorelProcessor;

// The product's main processor made in this process, with sampler 0 playing a clip through deck 0 at
// 120 bpm: what the end-to-end checks of the views drive. It waits for the clip's load, for the player to
// sound, and for the settings load (which sets the deck's own parameters, later on a busy machine). A failed
// step is a test failure and leaves main null.
struct InProcessPlayer
{
    InProcessPlayer(const juce::File& clip, double sampleRate, int blockSize);

    // The processor's state once its loads have ended: saved while a load runs, the state is the one that
    // load brings, without what the test has changed since (an effect just loaded into a slot).
    juce::MemoryBlock savedState();

    std::unique_ptr<juce::AudioProcessor> processor;
    VantorelProcessor* main = nullptr;
    SamplePlayer* player = nullptr;
    std::unique_ptr<ProcessorFixture> fixture; // declared after the processor, so it goes first
};
