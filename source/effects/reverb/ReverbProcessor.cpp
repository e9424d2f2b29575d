#include "effects/reverb/ReverbProcessor.h"

#include "framework/plugin/PluginViews.h"
#include "modulation/sources/WaveGenMod.h"

#include <cmath>

namespace
{
juce::NormalisableRange<float> linear(float low, float high) { return { low, high }; }

MidiParam& addPercent(ObjectWithParamArray& owner, const char* name)
{
    auto& p = *owner.addParam(new MidiParam(name, linear(0.0f, 100.0f)));
    p.setMaxRange(0.0f, 100.0f);
    p.setRange(0.0f, 100.0f);
    p.setUnits("%");
    p.setParamValue(50.0f);
    p.setDefaultValue(0.5f, true);
    return p;
}

float unitClamped(float percent) noexcept { return juce::jlimit(0.0f, 1.0f, percent / 100.0f); }

// The engine's damping is a one-pole low-pass inside each comb loop with the pole 0.4 x damping, tuned
// for 44.1 kHz. The pole that keeps its cutoff in Hz at another rate is that pole to the power of
// 44100 / rate; handed back in the engine's units.
float dampingForRate(float damping, double rate) noexcept
{
    constexpr float dampScale = 0.4f;
    if (damping <= 0.0f || rate <= 0.0)
        return damping;
    return std::pow(damping * dampScale, (float) (44100.0 / rate)) / dampScale;
}

bool sameSettings(const juce::Reverb::Parameters& a, const juce::Reverb::Parameters& b) noexcept
{
    return a.roomSize == b.roomSize && a.damping == b.damping && a.wetLevel == b.wetLevel && a.dryLevel == b.dryLevel
           && a.width == b.width && a.freezeMode == b.freezeMode;
}
} // namespace

//==== Construction (message thread) ==================================================================
ReverbProcessor::ReverbProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    mixEnabled = true;
    filter.setLoadDefaultPreset(false);
    // The filter's wet/dry stage is run by this effect after the filter's pipeline; it needs the dry copy.
    filter.setForceDryCopy(true);

    const auto mixId = getMixParam().getIdentifier().toString();
    auto& mix = *addParam(new MidiParam(mixId.isNotEmpty() ? mixId : juce::String("invalid"), getMixParam()));
    mix.setSkewFactorFromMidPoint(20.0);
    mix.setUnits("%");
    mix.setDefaultValue(0.5f, true);

    auto& preDelay = *addParam(new MidiParam("PreDelay", linear(0.0f, 200.0f)));
    preDelay.setMaxRange(0.0f, 200.0f);
    preDelay.setRange(0.0f, 200.0f);
    preDelay.setSkewFactorFromMidPoint(15.0);
    preDelay.setUnits("ms");
    preDelay.setParamValue(50.0f);
    preDelay.setDefaultValue(50.0f, false);

    addPercent(*this, "Size");
    addPercent(*this, "Damping");
    addPercent(*this, "Width");

    auto& freeze = *addParam(new MidiParam("Freeze", linear(0.0f, 1.0f)));
    freeze.setMaxRange(0.0f, 1.0f);
    freeze.setRange(0.0f, 1.0f);
    freeze.setDefaultValue(0.0f, false);
    freeze.setParamValue(0.0f);

    for (int k = 0; k < SwerlinProcessor::numParams; ++k)
    {
        auto& target = *filter.getMidiParam(k);
        const auto hostName = target.getName(100);
        addParam(new MidiParam("Filter " + hostName, target))->setName(hostName);
    }

    if (auto lfo = getLfo())
    {
        lfo->isLocked = true;
        if (auto* wave = dynamic_cast<WaveGenMod*>(lfo.get()))
        {
            MidiParam* lfoParams[] = { &wave->getFreqParam(), &wave->getAmpParam(), &wave->getSkewParam(),
                                       &wave->getPhaseParam() };
            for (int k = 0; k < 4; ++k)
            {
                auto& p = *getMidiParam(lfoFreqIndex + k);
                p.linkToParam(lfoParams[k], false, true);
                p.setEnabled(true);
            }
        }
    }

    getMidiParam(filterFreqIndex)->setName("Freq");
    getMidiParam(filterResIndex)->setName("Q");
    getMidiParam(lfoFreqIndex)->setName("LFO F");
    getMidiParam(lfoAmpIndex)->setName("LFO %");
    for (const auto& [index, value] : { std::pair { (int) lfoFreqIndex, 0.0f }, std::pair { (int) lfoAmpIndex, 0.0f },
                                        std::pair { (int) lfoSkewIndex, 0.5f } })
    {
        auto& p = *getMidiParam(index);
        p.setDefaultValue(value, true);
        p.updateValue(value, true, 0.0);
    }

    // One link to the filter's cutoff at half depth: the source came with a full-depth one.
    if (auto lfo = getLfo())
    {
        auto* freq = getMidiParam(filterFreqIndex);
        const int existing = lfo->findLinkTo(freq->getParam());
        if (existing >= 0)
            lfo->setLinkDepth(existing, lfoDepth);
        else
            lfo->addLink(freq, lfoDepth);
    }

    addParamGroup(firstFilterIndex + 1, lfoPhaseIndex, "Filter");
    initParams();
}

ReverbProcessor::~ReverbProcessor() { stopLoadThreads(); }

AutoMod::Ptr ReverbProcessor::getLfo() { return getOrCreateModFor(AutoMod::LFO, getMidiParam(filterFreqIndex)); }

void ReverbProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    filter.setPlayHead(newPlayHead);
    filter.analyser.setPlayHead(newPlayHead);
}

bool ReverbProcessor::isLoading() { return InternalPlugin::isLoading() || filter.isLoading(); }

//==== Settings ========================================================================================
juce::Reverb::Parameters ReverbProcessor::settingsFromParameters() const noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = unitClamped(getMidiParam(sizeIndex)->getParamValue());
    p.damping = unitClamped(getMidiParam(dampingIndex)->getParamValue());
    p.width = unitClamped(getMidiParam(widthIndex)->getParamValue());
    // Divided like the percentages, so it stays below the engine's freeze threshold: stored scenes sound
    // as they always have.
    p.freezeMode = unitClamped(getMidiParam(freezeIndex)->getParamValue());
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    return p;
}

void ReverbProcessor::applySettings(const juce::Reverb::Parameters& record) noexcept
{
    auto tuned = record;
    tuned.damping = dampingForRate(record.damping, engineRate);
    reverb.setParameters(tuned);
    applied = record;
}

//==== Preparation and processing =====================================================================
void ReverbProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax(1, maximumBlockSize);
    setPlayConfigDetails(2, 2, sampleRate, block);
    filter.prepareToPlay(sampleRate, block);

    const int ringLength = juce::jmax(1, (int) (preDelaySeconds * sampleRate));
    if (preDelayBuffer.getNumSamples() != ringLength)
        preDelayBuffer.setSize(2, ringLength);
    preDelayBuffer.clear();
    writePosition = 0;
    if (workBuffer.getNumSamples() != block)
        workBuffer.setSize(2, block);
    workBuffer.clear();
    filterMidi.ensureSize(256);

    // The targets first: the engine's new rate then starts its smoothers on them, so the first block
    // already runs wet only at the stored room.
    engineRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    applySettings(settingsFromParameters());
    reverb.setSampleRate(engineRate);
    reverb.reset();
}

void ReverbProcessor::runPreDelay(juce::AudioBuffer<float>& work, int n) noexcept
{
    const int length = preDelayBuffer.getNumSamples();
    if (length < n)
        return; // a block longer than the ring: it passes undelayed rather than reading what it just wrote
    const double rate = (double) getSharedData().getInternalSampleRate();
    const double ms = (double) getMidiParam(preDelayIndex)->getParamValue();
    const int delay = juce::jlimit(0, length - n, (int) std::lround(ms * rate / 1000.0));

    const int w = writePosition % length;
    const int r = (w - delay + length) % length;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* ring = preDelayBuffer.getWritePointer(ch);
        float* x = work.getWritePointer(ch);
        const int first = juce::jmin(n, length - w);
        std::copy(x, x + first, ring + w);
        std::copy(x + first, x + n, ring);
        const int firstRead = juce::jmin(n, length - r);
        std::copy(ring + r, ring + r + firstRead, x);
        std::copy(ring, ring + (n - firstRead), x + firstRead);
    }
    writePosition = (w + n) % length;
}

void ReverbProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (const auto wanted = settingsFromParameters(); ! sameSettings(wanted, applied))
        applySettings(wanted);

    const int total = buffer.getNumSamples();
    const int channels = juce::jmin(2, buffer.getNumChannels());
    const int capacity = workBuffer.getNumSamples();
    if (channels <= 0 || capacity <= 0)
        return;

    // The pipeline hands over at most the prepared block; a longer direct call runs in pieces.
    for (int start = 0; start < total; start += capacity)
    {
        const int n = juce::jmin(capacity, total - start);
        juce::AudioBuffer<float> work(workBuffer.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom(ch, 0, buffer, juce::jmin(ch, channels - 1), start, n);

        reverb.processStereo(work.getWritePointer(0), work.getWritePointer(1), n);
        filterMidi.clear();
        filter.processBlock(work, filterMidi);
        filter.mixToBuffer(work);
        runPreDelay(work, n);

        for (int ch = 0; ch < channels; ++ch)
            buffer.addFrom(ch, start, work, ch, 0, n, 0.5f);
    }
}

//==== Scenes (load/save thread) ======================================================================
void ReverbProcessor::saveScene(juce::ValueTree scene) { filter.saveToTree(scene); }

void ReverbProcessor::loadScene(juce::ValueTree scene) { filter.loadFromTree(scene); }

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* ReverbProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
