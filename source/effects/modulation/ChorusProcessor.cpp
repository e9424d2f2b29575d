/*
 * Mixes the input with a copy of it whose delay a sine LFO sweeps. The constructor ties the LFO's
 * rate and amplitude to the effect's own parameters. For each block the inherited processDelay
 * fills the delay line's wet buffer, then the current lag is published for the panel and the two
 * signals are mixed in place. Preparing sizes the line and the LFO, so it has to come before the
 * first block.
 */
#include "effects/modulation/ChorusProcessor.h"

#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"

using ModulationAliases::addAlias;

ChorusProcessor::ChorusProcessor() : ModulatedDelayProcessor(delayIndex, depthIndex)
{
    lfo.setLoadDefaultPreset(false);
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    auto generator = lfo.getGenerator();
    generator->setWaveType(WaveGenerator::sine);
    lfo.setBWLimited(true);
    generator->setStereo(true);

    // Parameters are registered in the order of ParamIndex, because the rest of the class and the
    // base look them up by those indices.
    addAlias(*this, getMixParam());

    auto& freq = addAlias(*this, lfo.getParameter(WaveGenProcessor::freqIndex));
    freq.setName("Freq");
    freq.setRange(0.1f, 10.0f);
    freq.setUnits("Hz");
    freq.setQProps(QuantizeBeat, juce::NormalisableRange<float>(0.125f, 2.0f, 0.0f, 0.43068f), 0, true);
    freq.setBeatQuant(BeatQuantizations::common);
    freq.setParamValue(0.25f);

    auto& delay = *addParam(new MidiParam("Delay", juce::NormalisableRange<float>(10.0f, 40.0f)));
    delay.setUnits("ms");
    delay.setMaxRange(10.0f, 40.0f);
    delay.setRange(10.0f, 40.0f);
    delay.updateValue(0.5f, true, 0.0);

    auto& depth = addAlias(*this, lfo.getParameter(WaveGenProcessor::ampIndex));
    depth.setName("Depth");
    depth.setUnits("%");
    depth.setMaxRange(0.0f, 100.0f);
    depth.setRange(0.0f, 100.0f);

    auto& stereo = *addParam(new MidiParam("Stereo", juce::NormalisableRange<float>(0.0f, 1.0f, 1.0f)));
    stereo.setMaxRange(0.0f, 1.0f);
    stereo.setRange(0.0f, 1.0f);
    stereo.setButtonMode(MidiParam::toggle);

    initParams();
}

// Stops the threads while this class's overrides still exist: once the base destructor runs,
// virtual calls no longer reach them.
ChorusProcessor::~ChorusProcessor() { stopLoadThreads(); }

void ChorusProcessor::parameterValueChanged(int parameterIndex, float)
{
    // The index is the one the processor registered the parameter under, which need not be its array place.
    auto& stereo = *getMidiParam(stereoIndex);
    if (parameterIndex == stereo.getParameterIndex())
        lfo.getGenerator()->setStereo(stereo.getParamValue() != 0.0f);
}

void ChorusProcessor::loadScene(juce::ValueTree tree)
{
    lfo.loadScene(tree);
    // Depth aliases the LFO's amplitude, which the load has just touched. Its percent range is set
    // again because processDelay divides the value by 100.
    auto& depth = *getMidiParam(depthIndex);
    depth.setUnits("%");
    depth.setMaxRange(0.0f, 100.0f);
    depth.setRange(0.0f, 100.0f);
}

void ChorusProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, maximumBlockSize);
    delayLine.prepare((int) sampleRate, maximumBlockSize, true);
    publishedLineLength.store(delayLine.getLineLength(), std::memory_order_relaxed);
    publishedLag.store(0.0f, std::memory_order_relaxed);
    lfo.setBWLimited(true);
    lfoMidi.ensureSize(256);
    lfo.prepareToPlay(sampleRate, maximumBlockSize);
}

void ChorusProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = processDelay(buffer);
    if (n == 0)
        return;

    if (const int length = delayLine.getLineLength(); length > 0)
    {
        // The lag turns negative when the write position has wrapped and the read has not: with a
        // length of 48000, -47800.5 + 48000 truncates to 199. The remainder keeps its sign in C++,
        // hence the second correction below.
        const auto lag = (juce::int64)(delayLine.getLag() + length) % length;
        publishedLag.store((float) (lag < 0 ? lag + length : lag), std::memory_order_relaxed);
    }

    const bool wasClear = buffer.hasBeenCleared();
    const auto& wet = delayLine.getWet();
    const int channels = juce::jmin(2, buffer.getNumChannels());
    if (wasClear)
    {
        for (int c = 0; c < channels; ++c)
        {
            buffer.copyFrom(c, 0, wet, c, 0, n);
            buffer.applyGain(c, 0, n, wetGain);
        }
        return;
    }
    // The dry gain must come before the wet is added, or it would scale both: dry 1.0 and wet 0.5
    // give 0.7 + 0.35 = 1.05.
    buffer.applyGain(dryGain);
    for (int c = 0; c < channels; ++c)
        buffer.addFrom(c, 0, wet, c, 0, n, wetGain);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* ChorusProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* ChorusProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
