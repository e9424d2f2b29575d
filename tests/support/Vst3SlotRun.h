#pragma once

#include "support/ProcessorFixture.h"

#include "framework/plugin/InternalPlugin.h"

#include <functional>
#include <memory>
#include <vector>

// A built-in effect run inside slot 0 of the product's master chain, across the VST3 boundary: a main
// processor made in this process loads the effect into its "FXHost", the test sets the effect up, and the
// saved state is restored into an instance of the built bundle, which then processes audio as a host
// would. The same state with slot 0 empty is the reference that cancels what the master adds (its
// oversampler's delay, the limiter's stage). Keep levels at or below -12 dBFS (the master limits) and the
// effect's "Mix" at 100 % (the slot blends by it).
//
// The product's input is its deck's timecode carrier and never reaches the chain: the signal is a WAV
// that the state names in sampler 0, which the host's "Play 1" starts.
namespace Vst3SlotRun
{
using Configure = std::function<void(InternalPlugin& effect)>;
using Fill = ProcessorFixture::Fill;

// The component state of a main processor whose slot 0 holds the built-in of the given type, set up by
// configure, and whose sampler 0 plays clip; type 0 leaves the slot empty. Empty (with the reason in error)
// when the effect cannot load.
juce::MemoryBlock stateWithEffect(int type, const Configure& configure, const juce::File& clip, juce::String& error);
// The same with sampler 0 empty.
juce::MemoryBlock stateWithEffect(int type, const Configure& configure, juce::String& error);

// A bundle instance prepared for the rate and block size with that state restored; null on failure.
std::unique_ptr<juce::AudioPluginInstance> restore(const juce::MemoryBlock& componentState, double sampleRate,
                                                   int blockSize, juce::String& error);

// Presses the host's "Play 1" until the output sounds (the state's file loads on the bundle's threads, and a
// press that comes before the file is there does not start it); false when it never does.
bool startPlayer(ProcessorFixture& fixture, juce::AudioPluginInstance& instance);

// The mean power in dB of a bundle restored from the state, at 120 bpm, once its sampler 0 plays and has
// settled; 0 with a test failure when it cannot be restored or never plays.
double playingLevelDb(const juce::MemoryBlock& state, double sampleRate, int blockSize);
// The same, where the state's chain changes the level: stretches are measured until one lies within 1 dB of
// expectedDb or 20 s have passed, because on a busy machine the chain's effects can load after the level has
// looked settled without them. The last stretch's level is returned either way.
double playingLevelDb(const juce::MemoryBlock& state, double sampleRate, int blockSize, double expectedDb);

// Presses "Play 1" once more, now that the file is loaded, runs the block the press acts in and returns that
// block's first host sample (the play head's position): sampler 0 starts its file again there, so two
// bundles restarted this way play the same sample of the file the same number of samples after their
// restarts. -1 when the instance has no "Play 1".
juce::int64 restartPlayer(ProcessorFixture& fixture, juce::AudioPluginInstance& instance);

// A bundle whose slot 0 holds the effect (stateWithEffect) and whose sampler 0 plays clip, prepared for the
// rate and block size at 120 bpm, with "Play 1" pressed until it sounds. A failed step is reported as a
// test failure; the fixture is null when no instance came up.
struct Playing
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<ProcessorFixture> fixture; // declared after the instance, so it goes first
};
Playing startWithEffect(int type, const Configure& configure, const juce::File& clip, double sampleRate, int blockSize);

// A stereo WAV of the signal at the rate, written once per process and path.
juce::File clipFile(const juce::String& name, double sampleRate, double seconds,
                    const std::function<void(juce::AudioBuffer<float>&)>& write);

// Channel 0 of the instance's output for `blocks` blocks of the fixture's size fed by fill, pumping the
// message loop between blocks (the restored state loads on the bundle's own threads meanwhile).
std::vector<float> run(ProcessorFixture& fixture, int blocks, const Fill& fill);

// Both channels of the output, the same way.
struct Stereo
{
    std::vector<float> left, right;
};
Stereo runStereo(ProcessorFixture& fixture, int blocks, const Fill& fill);

// A sine of the given amplitude on the product's input that runs on from block to block.
Fill sine(double frequency, double sampleRate, float amplitude);

} // namespace Vst3SlotRun
