/*
 * Makes the level of a stereo signal follow an embedded LFO. The constructor sets up the LFO and
 * adds its parameters beside the base's Mix, in the order ParamIndex counts them. For each piece
 * of a block the LFO renders into its own output buffer, which is then turned into gains in place
 * and multiplied into the signal. The LFO depends on this class for its preparation and its play
 * head, so both are passed on to it.
 */
#include "effects/modulation/TremoloProcessor.h"

#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"

using ModulationAliases::addAlias;

TremoloProcessor::TremoloProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    lfo.setLoadDefaultPreset(false);
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    auto generator = lfo.getGenerator();
    generator->setWaveType(WaveGenerator::sine);
    lfo.setBWLimited(true);
    generator->setStereo(false);

    addParam(new MidiParam("Mix", getMixParam()));

    auto& depth = addAlias(*this, lfo.getParameter(WaveGenProcessor::ampIndex));
    depth.setName("Depth");
    depth.setUnits("%");
    depth.setMaxRange(0.0f, 100.0f);
    depth.setRange(0.0f, 100.0f);
    depth.setParamValue(8.0f);

    auto& freq = addAlias(*this, lfo.getParameter(WaveGenProcessor::freqIndex));
    // In hertz the LFO runs free of the transport: a start realigns its phase only when the rate
    // is in measures.
    freq.setUnits("Hz");
    freq.setRange(0.1f, 10.0f);
    freq.updateValue(0.1f, true, 0.0);
    freq.setQProps(QuantizeBeat, juce::NormalisableRange<float>(0.00390625f, 0.5f, 0.0f, 0.98872f), 0, true);
    freq.setBeatQuant(BeatQuantizations::common);

    addAlias(*this, lfo.getParameter(WaveGenProcessor::warpIndex));

    depth.setParamValue(8.0f);
    freq.setParamValue(0.1f);
    initParams();
}

// Stopped in the body, while the LFO and the other members still exist.
TremoloProcessor::~TremoloProcessor() { stopLoadThreads(); }

void TremoloProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, maximumBlockSize);
    lfoMidi.ensureSize(256);
    lfo.prepareToPlay(sampleRate, maximumBlockSize);
}

void TremoloProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    lfo.setPlayHead(newPlayHead);
}

void TremoloProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A block can arrive before setPlayHead has been called, so the LFO is given the play head
    // here if it has none.
    if (lfo.getPlayHead() == nullptr)
        lfo.setPlayHead(getPlayHead());

    const int n = buffer.getNumSamples();
    auto& wave = lfo.getOutputBuffer();
    // The LFO's buffer is sized by its preparation; a longer block is run in its own pieces.
    for (int start = 0; start < n;)
    {
        // At least 1, so that the loop advances even if the LFO's buffer were empty.
        const int length = juce::jmin(n - start, juce::jmax(1, wave.getNumSamples()));
        // A view of the LFO's own memory: the LFO finds its output already in place and skips the
        // copy.
        juce::AudioBuffer<float> lfoBlock(wave.getArrayOfWritePointers(), 2, length);
        lfoMidi.clear();
        lfo.processBlock(lfoBlock, lfoMidi);

        const float depth = getMidiParam(depthIndex)->getValue();
        for (int c = 0; c < juce::jmin(2, buffer.getNumChannels()); ++c)
        {
            float* gain = wave.getWritePointer(c);
            float* x = buffer.getWritePointer(c, start);
            for (int i = 0; i < length; ++i)
            {
                // With the LFO's amplitude settled at the depth d, a wave value w gives 0.5 x (d x
                // w + 1 - d). The peak w = 1 gives 0.5 at any depth; the trough w = -1 gives 0.42
                // at d = 0.08.
                gain[i] = 0.5f * (gain[i] + 1.0f - depth);
                x[i] *= gain[i];
            }
        }
        start += length;
    }
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* TremoloProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* TremoloProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
