#pragma once

#include "framework/util/Folders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

class Turntable;

// Runs of the deck through the built VST3 bundle, heard as a user would hear them: sampler 0 plays a
// quadrature clip and the speed is read back from "Out" with Meters::quadratureSpeed.
namespace Vst3DeckRun
{
// The bundle keeps its maker folders below the home folder: for the object's lifetime HOME, XDG_CONFIG_HOME
// and this process's maker folders all point into one fresh temporary folder, whose product settings
// keep the bundle off the network.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();
    const juce::File& getRoot() const noexcept { return root; }

private:
    juce::File root;
    MakerFolders::Roots previousRoots;
    juce::String previousHome, previousConfigHome;
    bool hadHome = false, hadConfigHome = false;

    JUCE_DECLARE_NON_COPYABLE(TemporaryHome)
};

// A stereo 24-bit WAV of sin (left) and cos (right) at toneHz, amplitude 0.5; an invalid File on failure.
juce::File writeQuadratureClip(const juce::File& folder, double sampleRate, double toneHz, double seconds);

// Writes the product settings as an in-process processor saves them after configure changed deck 0.
// False when the processor never finished loading its settings.
bool writeSettings(const std::function<void(Turntable&)>& configure);

// A host state of a fresh bundle instance whose sampler 0 names clip; empty when no instance could be made.
juce::MemoryBlock stateWithPlayerClip(const juce::File& clip, juce::String& error);

// One stretch of the run: its length, the speed it should settle at, and what the host feeds each block
// (the buffer is cleared before; start counts host samples from the first phase).
struct Phase
{
    double seconds;
    double expected;
    std::function<void(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, juce::int64 start)> feed;
};

struct Run
{
    bool created = false;
    juce::String error;
    std::vector<float> left, right;  // "Out" over all phases
    std::vector<size_t> phaseStarts; // in samples
    bool audible = false;
};

// Restores state into a new instance with no play head, lets it load and its motor settle, presses
// "Play 1", then runs the phases block by block. With prepareAgain the instance is prepared once more after
// it has loaded, as a host does that prepares when its transport starts.
Run play(const juce::MemoryBlock& state, double sampleRate, int blockSize, const std::vector<Phase>& phases,
         bool prepareAgain = false);

// What a run showed, read with 1 ms speeds: each phase's settled speed (mean of its last 500 ms), and for the
// step into the last phase the time to 90 % of it, the time until it stays within 1 % of its target and the
// jitter (relative standard deviation, %) over the 500 ms before it.
struct Figures
{
    std::vector<double> settled;
    double to90Ms = 0.0;
    double within1Ms = 0.0;
    double jitterPercent = 0.0;
};

Figures measure(const Run& run, const std::vector<Phase>& phases, double sampleRate, double toneHz);
} // namespace Vst3DeckRun
