/*
 * Holds the block step shared by the modulated delays: the LFO's wave moves the line's read point,
 * and the wet signal stays in the line's buffer for the derived class to mix.
 */
#include "effects/modulation/ModulatedDelayProcessor.h"

#include "effects/modulation/ModulationAliases.h"

ModulatedDelayProcessor::ModulatedDelayProcessor(int delayIndex, int depthIndex)
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true)),
      delayParamIndex(delayIndex), depthParamIndex(depthIndex)
{}

ModulatedDelayProcessor::~ModulatedDelayProcessor() = default;

void ModulatedDelayProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    lfo.setPlayHead(newPlayHead);
}

int ModulatedDelayProcessor::processDelay(const juce::AudioBuffer<float>& buffer)
{
    if (getEnabledParam().getParamValue() == 0.0f)
        return 0;

    if (lfo.getPlayHead() == nullptr)
        lfo.setPlayHead(getPlayHead());

    const int n = juce::jmin(buffer.getNumSamples(), delayLine.getMaxBlockSize());
    // Parameters are looked up per block, so the derived class must have registered them by then.
    const double delayMs = getMidiParam(delayParamIndex)->getParamValue();
    const double depth = juce::jlimit(0.0, 1.0, (double) getMidiParam(depthParamIndex)->getParamValue() / 100.0);
    // The swing is a share of the delay itself: 50 % of 20 ms at 48000 Hz is 480 samples, and at
    // 100 % it equals the delay.
    const double targetDepth = depth * getSampleRate() * delayMs / 1000.0;

    const float* wave = ModulationAliases::runLfo(lfo, lfo.getOutputBuffer(), lfoMidi, n);
    delayLine.process(buffer, wave, targetDepth, n);
    return n;
}
