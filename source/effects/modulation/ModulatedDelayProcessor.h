#pragma once

#include "effects/modulation/ResampledDelayLine.h"
#include "effects/modulation/WaveGenProcessor.h"

// What the chorus and the vibrato share: stereo "In"/"Out", an embedded LFO that follows the effect's play
// head, and a delay line read at a delay the LFO swings around the "Delay" parameter by "Depth" percent.
// The effects differ in how long the line is and how the wet signal meets the dry one.
class ModulatedDelayProcessor : public InternalPlugin
{
public:
    ~ModulatedDelayProcessor() override;

    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;

    WaveGenProcessor& getLFO() noexcept { return lfo; }
    const ResampledDelayLine& getDelayLine() const noexcept { return delayLine; }
    // Audio thread: forgets the line's audio without reallocating (an owner switching the effect back on).
    void clearAudio() noexcept { delayLine.clearAudio(); }

protected:
    // The indices of the effect's "Delay" (ms) and "Depth" (%) parameters.
    ModulatedDelayProcessor(int delayIndex, int depthIndex);

    // Audio thread: runs the LFO and the delay line over the block. Returns how many samples of the line's
    // wet buffer are new, or 0 while the effect is switched off (the block is then left as it came).
    int processDelay(const juce::AudioBuffer<float>& buffer);

    WaveGenProcessor lfo;
    juce::MidiBuffer lfoMidi;
    ResampledDelayLine delayLine;

private:
    const int delayParamIndex, depthParamIndex;

    JUCE_DECLARE_NON_COPYABLE(ModulatedDelayProcessor)
};
