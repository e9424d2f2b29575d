/*
 * Runs stereo audio through an embedded graphic equaliser, a saturation curve and a low-pass, the
 * last two behind switches of this effect. The constructor builds the parameter list, partly from
 * aliases of the equaliser's own parameters, and prepareToPlay_internal sizes the buffers and sets
 * the filters that the block relies on. processBlock_internal reads the two switches once, so that
 * every piece of a block sees the same settings, and processPiece does the work on a copy in
 * workBuffer before writing it back.
 */
#include "effects/distortion/ZindoraProcessor.h"

#include "dsp/NonFiniteSamples.h"
#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"

#include <cmath>

namespace
{
// An on/off parameter as a toggle button makes it.
MidiParam& addSwitch(ObjectWithParamArray& owner, const char* name, const char* displayName, juce::Colour colour)
{
    auto& p = *owner.addParam(new MidiParam(name, juce::NormalisableRange<float>(0.0f, 1.0f)));
    p.setName(displayName);
    p.setButtonMode(MidiParam::toggle);
    p.setMaxRange(0.0f, 1.0f);
    p.setRange(0.0f, 1.0f);
    if (auto* value = p.getParam())
    {
        value->buttonFlag = true;
        value->setWholeStep();
        value->setColor(colour, false);
    }
    return p;
}

const float inverseTanhOfOne = 1.0f / std::tanh(1.0f);

} // namespace

//==== Construction (message thread) ==================================================================
ZindoraProcessor::ZindoraProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    uniqueId = typeNumber;
    getEnabledParam().setParamValue(0.0f);

    // Parameters are added in the order of ParamIndex: Enabled, Mix, limit, Q, filter, then the
    // bands. The block fetches its switches through those indices, so a change of order here needs
    // the same change in the enum.
    ModulationAliases::addAlias(*this, getEnabledParam());
    ModulationAliases::addAlias(*this, getMixParam()).setDefaultValue(1.0f, true);
    addSwitch(*this, "Use Limiter", "Limit", juce::Colours::teal.withBrightness(0.5f));
    ModulationAliases::addAlias(*this, *graphicEQ.getMidiParam(GraphicEQProcessor::qIndex));
    auto& filter = addSwitch(*this, "Filter Mix", "Filter", juce::Colours::purple.withBrightness(0.3f));
    filter.setDefaultValue(1.0f, true);
    filter.setParamValue(1.0f);
    for (int k = GraphicEQProcessor::firstBandIndex; k < graphicEQ.getNumParams(); ++k)
        ModulationAliases::addAlias(*this, *graphicEQ.getMidiParam(k));

    graphicEQ.setLoadDefaultPreset(false);
    compressor.setLoadDefaultPreset(false);

    compressor.getMidiParam(CompressorProcessor::autoReleaseIndex)->setParamValue(1.0f);
    compressor.getMidiParam(CompressorProcessor::attackIndex)->setParamValue(0.25f);
    compressor.getMidiParam(CompressorProcessor::softClipIndex)->setParamValue(1.0f);
    compressor.getMidiParam(CompressorProcessor::autoMakeupIndex)->setParamValue(1.0f);

    workBuffer.clear();
    initParams();
}

// Members are destroyed after this body, so the load threads stop while the equaliser and
// compressor that loadScene uses still exist.
ZindoraProcessor::~ZindoraProcessor() { stopLoadThreads(); }

float ZindoraProcessor::limit(float x) noexcept
{
    // The scaling makes x = 1 give y = 1, where the cubic peaks at 1.5 (1 - 1/3) = 1. An input of
    // 0.5 gives y = 0.607 and about 0.80 out. Beyond 1 the curve bends back: for a very large x, y
    // nears 1.313 and the result about 0.84. The clamp therefore only catches rounding near the
    // peaks.
    const float y = std::tanh(x) * inverseTanhOfOne;
    return juce::jlimit(-1.0f, 1.0f, 1.5f * (y - y * y * y * (1.0f / 3.0f)));
}

void ZindoraProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    compressor.setPlayHead(newPlayHead);
    compressor.sidechainEQ.setPlayHead(newPlayHead);
    graphicEQ.setPlayHead(newPlayHead);
}

bool ZindoraProcessor::isLoading()
{
    return InternalPlugin::isLoading() || compressor.isLoading() || graphicEQ.isLoading();
}

//==== Scenes (load/save thread) ======================================================================
void ZindoraProcessor::saveScene(juce::ValueTree scene)
{
    // A ValueTree copy refers to the same shared data, so what both processors write here reaches
    // the caller's scene.
    compressor.saveToTree(scene);
    graphicEQ.saveToTree(scene);
}

void ZindoraProcessor::loadScene(juce::ValueTree scene)
{
    compressor.loadFromTree(scene);
    graphicEQ.loadFromTree(scene);
    sendChangeMessage();
}

//==== Preparation and the block ======================================================================
void ZindoraProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax(1, maximumBlockSize);
    setPlayConfigDetails(2, 2, sampleRate, block);
    // The block takes its piece size from this buffer, so its length must not exceed the size the
    // equaliser is prepared for below.
    workBuffer.setSize(2, block, true, true, true);
    sectionMidi.ensureSize(256);
    compressor.prepareToPlay(sampleRate, block);
    graphicEQ.prepareToPlay(sampleRate, block);
    for (auto& f : lowPassFilters)
    {
        // makeLowPass expects at most half the sample rate, so 8 kHz needs a rate of at least 16
        // kHz.
        f.setCoefficients(juce::IIRCoefficients::makeLowPass(sampleRate, lowPassHz));
        f.reset();
    }
}

void ZindoraProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Host-side values: a switch the user set to inverted reads the other way.
    const bool limiting = getMidiParam(limitIndex)->getValue() != 0.0f;
    const bool filtering = getMidiParam(filterIndex)->getValue() != 0.0f;
    const int total = buffer.getNumSamples();
    const int channels = juce::jmin(2, buffer.getNumChannels());
    const int capacity = workBuffer.getNumSamples();
    // A capacity of 0 would keep the loop below from advancing, and without a channel there is
    // nothing to copy from.
    if (channels <= 0 || capacity <= 0)
        return;
    // The pipeline hands over at most the prepared block; a longer direct call runs in pieces.
    for (int start = 0; start < total; start += capacity)
        processPiece(buffer, start, juce::jmin(capacity, total - start), channels, limiting, filtering);
}

void ZindoraProcessor::processPiece(juce::AudioBuffer<float>& buffer, int start, int n, int channels, bool limiting,
                                    bool filtering)
{
    juce::AudioBuffer<float> work(workBuffer.getArrayOfWritePointers(), 2, n);
    // A mono buffer feeds both work channels: for c = 1 the source is jmin(1, 0) = 0.
    for (int c = 0; c < 2; ++c)
        work.copyFrom(c, 0, buffer, juce::jmin(c, channels - 1), start, n);

    if (graphicEQ.getEnabledParam().getParamValue() != 0.0f)
    {
        sectionMidi.clear();
        graphicEQ.processBlock(work, sectionMidi);
    }
    // A band boosted far enough overflows a loud input: the overflow is dropped before the low-pass, whose
    // state would otherwise hold it for ever.
    if (zeroNonFinite(work, 2, 0, n))
        for (auto& f : lowPassFilters)
            f.reset();

    // The curve comes after the non-finite check because tanh passes NaN on.
    if (limiting)
        for (int c = 0; c < 2; ++c)
        {
            float* x = work.getWritePointer(c);
            for (int i = 0; i < n; ++i)
                x[i] = limit(x[i]);
        }

    // Running after the curve, the low-pass also attenuates the harmonics that the curve adds
    // above its cutoff.
    if (filtering)
        for (int c = 0; c < 2; ++c)
            lowPassFilters[(size_t) c].processSamples(work.getWritePointer(c), n);

    // For mono only the first work channel is written back; channels past the second keep their
    // input.
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom(c, start, work, c, 0, n);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* ZindoraProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* ZindoraProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
