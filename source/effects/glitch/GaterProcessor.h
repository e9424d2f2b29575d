#pragma once

#include "effects/glitch/ProbabilitySequencer.h"
#include "framework/plugin/InternalPlugin.h"
#include "modulation/sources/ADSRMod.h"

// "Chance Gate": on every new sixteenth of the host's musical position the step's probability is rolled;
// a step that fires restarts the envelope's attack from zero, one that does not releases it. The envelope
// level is the normalised "Volume" of a node the audio passes through, so the gate moves at block rate
// with the node's own smoothing. Its two parameters are aliases of the envelope's "Attack" and "Release".
class GaterProcessor : public InternalPlugin
{
public:
    enum ParamIndex
    {
        attackIndex = 0,
        releaseIndex,
        numParams
    };

    static constexpr int typeNumber = 32;

    GaterProcessor();
    ~GaterProcessor() override;

    const juce::String getName() const override { return "Chance Gate"; }
    void releaseResources() override {}
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    juce::Component* createNativeUI() override;                                  // ui/effects/repeat/GaterMachineUI.cpp
    void loadScene(juce::ValueTree tree) override { sequencer.loadScene(tree); } // load/save thread
    void saveScene(juce::ValueTree tree) override { sequencer.saveScene(tree); }

    ProbabilitySequencer& getSequencer() noexcept { return sequencer; }
    ADSRMod& getEnvelope() noexcept { return envelope; }
    AudioNode& getGateNode() noexcept { return gateNode; }

    // The sixteenth of the pattern a quarter-note position lies in: 0..15 from position 0 on.
    static int stepAt(double quarterNotes) noexcept;

private:
    AudioNode gateNode { "" };
    ProbabilitySequencer sequencer;
    ADSRMod envelope;
    // Kept at full precision: a float position far into a song could round across a step boundary and
    // judge one sixteenth twice or not at all.
    double lastPosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE(GaterProcessor)
};
