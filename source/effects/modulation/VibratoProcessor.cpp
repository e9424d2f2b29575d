/*
 * Replaces the signal with a copy read from a delay line at a moving distance. The constructor
 * sets up the embedded LFO and the parameters, prepareToPlay_internal sizes the line and prepares
 * the LFO, and each block goes through the base's processDelay before the wet buffer is copied
 * over the input. The LFO's amplitude is no parameter of this effect, so it is pinned at
 * construction and again after each scene load.
 */
#include "effects/modulation/VibratoProcessor.h"

#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"

using ModulationAliases::addAlias;

// The base is told which indices hold Delay and Depth, so the parameters must be added in the
// order of ParamIndex.
VibratoProcessor::VibratoProcessor() : ModulatedDelayProcessor(delayIndex, depthIndex)
{
    lfo.setLoadDefaultPreset(false);
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    auto generator = lfo.getGenerator();
    generator->setWaveType(WaveGenerator::sine);
    lfo.setBWLimited(true);
    generator->setStereo(false);

    addParam(new MidiParam("Mix", getMixParam()));

    auto& delay = *addParam(new MidiParam("Delay", juce::NormalisableRange<float>(10.0f, 40.0f)));
    delay.setUnits("ms");
    delay.setMaxRange(10.0f, 40.0f);
    delay.setRange(10.0f, 40.0f);
    delay.updateValue(0.5f, true, 0.0);

    auto& depth = *addParam(new MidiParam("Depth", juce::NormalisableRange<float>(0.0f, 100.0f)));
    depth.setUnits("%");
    depth.setMaxRange(0.0f, 100.0f);
    depth.setRange(0.0f, 100.0f);
    depth.setParamValue(50.0f);

    auto& freq = addAlias(*this, lfo.getParameter(WaveGenProcessor::freqIndex));
    freq.setUnits("Hz");
    freq.setRange(0.1f, 10.0f);
    freq.updateValue(0.1f, true, 0.0);
    freq.setQProps(QuantizeBeat, juce::NormalisableRange<float>(0.015625f, 2.0f, 0.0f, 0.32449f), 0, true);
    freq.setBeatQuant(BeatQuantizations::common);
    // The rate counts in measures from here: at 120 bpm and four beats a measure, the 0.25 set
    // next gives 120 / 240 / 0.25 = 2 Hz.
    freq.setUnits("meas");
    freq.setParamValue(0.25f);

    addAlias(*this, lfo.getParameter(WaveGenProcessor::warpIndex)).setName("Skew");

    holdLfoAtFullAmplitude();
    initParams();
}

VibratoProcessor::~VibratoProcessor() { stopLoadThreads(); }

void VibratoProcessor::holdLfoAtFullAmplitude()
{
    // No alias shows the LFO's Amp: it is pinned to 0 .. 1, which clamps its value to 1.
    auto& amp = lfo.getParameter(WaveGenProcessor::ampIndex);
    amp.setMaxRange(0.0f, 1.0f);
    amp.setRange(0.0f, 1.0f);
    amp.setUnits("");
}

void VibratoProcessor::loadScene(juce::ValueTree tree)
{
    lfo.loadScene(tree);
    // Pinned again after the load, so that the full amplitude holds whatever the scene brought.
    holdLfoAtFullAmplitude();
}

void VibratoProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, maximumBlockSize);
    // At 48 kHz the line holds 96000 samples, while twice the longest Delay, 80 ms, takes 3840.
    // Without anti-aliasing the resamplers' filter stage stays off in every block.
    delayLine.prepare((int) (2.0 * sampleRate), maximumBlockSize, false);
    lfoMidi.ensureSize(256);
    lfo.prepareToPlay(sampleRate, maximumBlockSize);
}

void VibratoProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A result of 0 leaves the buffer as it came in.
    const int n = processDelay(buffer);
    if (n == 0)
        return;

    const auto& wet = delayLine.getWet();
    for (int c = 0; c < juce::jmin(2, buffer.getNumChannels()); ++c)
        buffer.copyFrom(c, 0, wet, c, 0, n);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* VibratoProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* VibratoProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
