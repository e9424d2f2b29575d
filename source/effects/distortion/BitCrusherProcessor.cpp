/*
 * Runs the effect's signal path in place on the caller's block and sets up the parameters that
 * steer it. The constructor registers the effect's own parameters and aliases of the embedded
 * filter's in ParamIndex order, since processing and scene code look them up by index. A block is
 * cut into pieces that fit the prepared buffers, and each piece passes through crush, makeNoise,
 * spread and feedScopes in that order. scopeDecimation and widenerWasRunning carry state from one
 * piece to the next. Loading a scene hands the filter its own child tree, then sets the LFO's
 * cutoff link again.
 */
#include "effects/distortion/BitCrusherProcessor.h"

#include "framework/plugin/PluginViews.h"
#include "modulation/sources/WaveGenMod.h"

#include <cfloat>
#include <cmath>

namespace
{
const juce::Identifier filterChildId { "filter" };

// Registers a second parameter built on target, so that an embedded processor's control also
// appears in this effect's own list. The returned reference lets the caller rename it or change
// its default.
MidiParam& addNamedAlias(ObjectWithParamArray& owner, const juce::String& name, MidiParam& target)
{
    auto& alias = *owner.addParam(new MidiParam(name, target));
    alias.setName(name);
    return alias;
}

MidiParam& addOwn(ObjectWithParamArray& owner, const char* name, float low, float high)
{
    auto& p = *owner.addParam(new MidiParam(name, juce::NormalisableRange<float>(low, high)));
    p.setMaxRange(low, high);
    p.setRange(low, high);
    return p;
}

// getParam() is tested because it may give null; the parameter is then left continuous.
void makeWholeStep(MidiParam& p)
{
    if (auto* value = p.getParam())
        value->setWholeStep();
}
} // namespace

//==== Construction (message thread) ==================================================================
BitCrusherProcessor::BitCrusherProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    // The order of registration from here to the filter loop is the index order of ParamIndex:
    // Bits comes fourth and is read through bitsIndex, 3. Moving or inserting a call without
    // changing the enum makes the processing read the wrong control.
    addNamedAlias(*this, "intPlugEnabled", getEnabledParam()).setName("Enabled");
    addNamedAlias(*this, "Mix", getMixParam()).setDefaultValue(0.5f, true);

    auto& noise = addOwn(*this, "Noise", -100.0f, 0.0f);
    noise.setUnits("dB");
    // Defaults below are positions from 0 to 1, not values in units: 0.5 lies outside the range of
    // Bits. With this midpoint, position 0.5 stands for -20 dB, while the starting value is -60
    // dB.
    noise.setSkewFactorFromMidPoint(-20.0);
    noise.setParamValue(-60.0f);
    noise.setDefaultValue(0.5f, true);

    auto& bits = addOwn(*this, "Bits", 2.0f, 32.0f);
    makeWholeStep(bits);
    bits.setSkewFactorFromMidPoint(16.0);
    bits.setDefaultValue(0.5f, true);

    auto& redux = addOwn(*this, "Rate Reduction", 1.0f, 200.0f);
    redux.setName("Rate Redux");
    makeWholeStep(redux);
    redux.setSkewFactorFromMidPoint(10.0);
    redux.setParamValue(1.0f);
    redux.setDefaultValue(0.25f, true);

    auto& mode = addOwn(*this, "Noise Mode", 0.0f, 1.0f);
    mode.setButtonMode(MidiParam::toggle);
    if (auto* value = mode.getParam())
    {
        value->buttonFlag = true;
        value->setWholeStep();
    }
    mode.setDefaultValue(1.0f, true);
    mode.setParamValue(1.0f);

    auto& spreadParam = addOwn(*this, "Spread", 0.0f, 200.0f);
    spreadParam.setUnits("%");
    spreadParam.setParamValue(150.0f);
    spreadParam.setDefaultValue(0.5f, true);

    // Filter parameter k lands at firstFilterIndex + k, which is what filterFreqIndex and the LFO
    // indices count on.
    for (int k = 0; k < SwerlinProcessor::numParams; ++k)
    {
        auto& target = *filter.getMidiParam(k);
        addNamedAlias(*this, "Filter " + target.getName(100), target);
    }

    // Needs the aliases above, because getLfo() looks up the cutoff by its index.
    if (auto lfo = getLfo())
    {
        lfo->isLocked = true;
        if (auto* wave = dynamic_cast<WaveGenMod*>(lfo.get()))
        {
            // Same order as lfoFreqIndex, lfoAmpIndex, lfoSkewIndex and lfoPhaseIndex, which are
            // consecutive; the loop pairs them by position.
            MidiParam* lfoParams[] = { &wave->getFreqParam(), &wave->getAmpParam(), &wave->getSkewParam(),
                                       &wave->getPhaseParam() };
            for (int k = 0; k < 4; ++k)
                getMidiParam(lfoFreqIndex + k)->linkToParam(lfoParams[k], true, true);
        }
    }
    linkLfoToCutoff();
    addParamGroup(firstFilterIndex + 1, lfoPhaseIndex, "Filter");

    noiseBuffer.clear();
    workBuffer.clear();
    fadeBuffer.clear();
    // Matches the 512 samples the buffers are declared with, so processBlock_internal has a usable
    // capacity even before preparation.
    noiseScratch.assign(512, 0.0f);

    filter.setLoadDefaultPreset(false);
    stereoizer.setLoadDefaultPreset(false);
    // The widener's wet/dry stage runs here after its pipeline, by its own "Mix"; it needs the dry copy.
    stereoizer.setForceDryCopy(true);

    scopeQueueLeft = new LockFreeQueue();
    scopeQueueRight = new LockFreeQueue();
    // With one sample kept in ten, 1000 entries span 10000 samples of output, about 0.2 s at 48
    // kHz.
    scopeQueueLeft->setTotalSize(scopeSize);
    scopeQueueRight->setTotalSize(scopeSize);

    initParams();
}

// The destructor's body runs before the members are destroyed, so the threads are stopped while
// the filter that loadScene and saveScene use still exists.
BitCrusherProcessor::~BitCrusherProcessor() { stopLoadThreads(); }

AutoMod::Ptr BitCrusherProcessor::getLfo() { return getOrCreateModFor(AutoMod::LFO, getMidiParam(filterFreqIndex)); }

void BitCrusherProcessor::linkLfoToCutoff()
{
    // One link at half depth: the one the source came with, or the one a scene restored, is reused rather
    // than joined by another on every load.
    auto lfo = getLfo();
    if (lfo == nullptr)
        return;
    auto* freq = getMidiParam(filterFreqIndex);
    // A negative result means there is no link yet. A link that is found has its depth set back to
    // lfoDepth, whatever depth it had before.
    const int existing = lfo->findLinkTo(freq->getParam());
    if (existing >= 0)
        lfo->setLinkDepth(existing, lfoDepth);
    else
        lfo->addLink(freq, lfoDepth);
}

void BitCrusherProcessor::setRandomSeed(juce::int64 seed)
{
    random.setSeed(seed);
    // The offset gives the widener a different seed from the noise, and one seed still fixes both.
    stereoizer.setRandomSeed(seed + 1);
}

// The embedded processors are called directly from here, so the play head is passed on to each of
// them, and to the filter's analyser.
void BitCrusherProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    filter.setPlayHead(newPlayHead);
    filter.analyser.setPlayHead(newPlayHead);
    stereoizer.setPlayHead(newPlayHead);
}

bool BitCrusherProcessor::isLoading()
{
    return InternalPlugin::isLoading() || filter.isLoading() || stereoizer.isLoading();
}

//==== Preparation and processing =====================================================================
void BitCrusherProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax(1, maximumBlockSize);
    setPlayConfigDetails(2, 2, sampleRate, block);
    filter.prepareToPlay(sampleRate, block);
    stereoizer.prepareToPlay(sampleRate, block);
    for (auto* b : { &noiseBuffer, &workBuffer, &fadeBuffer })
    {
        b->setSize(2, block);
        b->clear();
    }
    // Kept as long as the buffers: processBlock_internal takes the smaller of the two lengths as
    // its capacity.
    noiseScratch.assign((size_t) block, 0.0f);
    // Room is reserved here so that the audio thread has no need to grow it; it is emptied before
    // each embedded processor runs.
    sectionMidi.ensureSize(256);
    scopeDecimation = 0;
    // Makes the next piece above 100 % clear the widener and fade it in.
    widenerWasRunning = false;
}

void BitCrusherProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (getSharedData().getDeviceSampleRate() <= 0.0)
        return;
    const int total = buffer.getNumSamples();
    // With a capacity of 512, a block of 1200 runs as 512, 512 and 176.
    const int capacity = juce::jmin(workBuffer.getNumSamples(), (int) noiseScratch.size());
    if (buffer.getNumChannels() <= 0 || capacity <= 0)
        return;
    // The pipeline hands over at most the prepared block; a longer direct call runs in pieces, so that no
    // work buffer is ever overrun or grown here.
    for (int start = 0; start < total; start += capacity)
        processPiece(buffer, start, juce::jmin(capacity, total - start));
}

// Works on two channels whatever the buffer has. A mono input feeds both, and only the left result
// is copied back; channels beyond the second are left alone.
void BitCrusherProcessor::processPiece(juce::AudioBuffer<float>& buffer, int start, int n)
{
    const int channels = juce::jmin(2, buffer.getNumChannels());
    // A view of n samples onto workBuffer's memory, so a short piece needs no resizing.
    juce::AudioBuffer<float> work(workBuffer.getArrayOfWritePointers(), 2, n);
    for (int ch = 0; ch < 2; ++ch)
        work.copyFrom(ch, 0, buffer, juce::jmin(ch, channels - 1), start, n);

    // Views carry their own clear flags: the noise is added from the one it was written through.
    juce::AudioBuffer<float> noise(noiseBuffer.getArrayOfWritePointers(), 2, n);
    // crush comes first because makeNoise may scale by the crushed left channel; the noise is
    // added afterwards and so is not quantised itself.
    crush(work, n);
    makeNoise(work, noise, n);
    for (int ch = 0; ch < 2; ++ch)
        work.addFrom(ch, 0, noise, ch, 0, n);
    spread(work, n);
    feedScopes(work, n);

    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom(ch, start, work, ch, 0, n);
}

void BitCrusherProcessor::crush(juce::AudioBuffer<float>& work, int n) noexcept
{
    // Rounded and limited before use as an exponent. At 2 bits the step is 0.25, so 0.6 becomes
    // 0.5 and -0.6 becomes -0.5.
    const int b = juce::jlimit(1, 32, (int) std::lround(getMidiParam(bitsIndex)->getParamValue()));
    const float step = std::ldexp(1.0f, -b);
    const int hold = juce::jmax(1, (int) getMidiParam(rateReduxIndex)->getParamValue());
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = work.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
        {
            // Towards zero, to a multiple of the step.
            x[i] -= std::fmod(x[i], step);
            // k is the distance back to the first sample of the held run, which this loop has
            // already quantised. With a hold of 4, samples 1 to 3 repeat sample 0 and sample 4
            // starts a new run.
            if (const int k = i % hold; hold >= 2 && k != 0)
                x[i] = x[i - k];
        }
    }
}

void BitCrusherProcessor::makeNoise(const juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& noise,
                                    int n) noexcept
{
    const float db = getMidiParam(noiseIndex)->getParamValue();
    // The bottom of the range is true silence rather than a gain of 0.00001; -20 dB gives 0.1.
    const float gain = db <= -100.0f ? 0.0f : juce::jlimit(0.0f, 1.0f, juce::Decibels::decibelsToGain(db, -1000.0f));
    const bool followLeft = getMidiParam(noiseModeIndex)->getParamValue() != 0.0f;
    const float* left = work.getReadPointer(0);
    float* scratch = noiseScratch.data();
    noise.clear();

    for (int ch = 0; ch < 2; ++ch)
    {
        // Box-Muller, a pair at a time; the pairing starts again with each block and channel.
        for (int i = 0; i < n; i += 2)
        {
            float u1 = 0.0f, u2 = 0.0f;
            // Draws again while u1 is zero or nearly so, which keeps the logarithm finite.
            // nextFloat stays below 1, so the root is taken of a positive number.
            do
            {
                u1 = random.nextFloat();
                u2 = random.nextFloat();
            } while (u1 <= FLT_MIN);
            const float rho = std::sqrt(-2.0f * std::log(u1));
            const float angle = juce::MathConstants<float>::twoPi * u2;
            scratch[i] = rho * std::cos(angle);
            // With an odd n the last pair has no place for its second value: for n = 5, sample 4
            // takes the cosine and the sine is dropped.
            if (i + 1 < n)
                scratch[i + 1] = rho * std::sin(angle);
        }
        float* y = noise.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
            y[i] += gain * scratch[i];
        // Both channels are multiplied by the signed left sample, so the noise falls silent
        // wherever the crushed left is zero.
        if (followLeft)
            for (int i = 0; i < n; ++i)
                y[i] *= left[i];
    }

    // The filter's "Enabled" switches its section: off, the noise passes uncoloured.
    if (filter.getEnabledParam().getParamValue() != 0.0f)
    {
        sectionMidi.clear();
        filter.processBlock(noise, sectionMidi);
    }
}

void BitCrusherProcessor::spread(juce::AudioBuffer<float>& work, int n)
{
    // A factor of 1 is 100 %. At 150 % w is 1.5, and the widener below gets an amount of 0.5.
    const float w = 2.0f * getMidiParam(spreadIndex)->getValue();
    float* l = work.getWritePointer(0);
    float* r = work.getWritePointer(1);
    if (w <= 1.0f)
    {
        widenerWasRunning = false;
        if (w == 1.0f)
            return;
        for (int i = 0; i < n; ++i)
        {
            // For l = 1 and r = 0, m is 0.5 and d is -0.5: w = 0 gives 0.5 on both sides, and w =
            // 0.5 gives 0.75 and 0.25.
            const float m = 0.5f * (l[i] + r[i]), d = 0.5f * (r[i] - l[i]);
            l[i] = m - w * d;
            r[i] = m + w * d;
        }
        return;
    }

    // Set without telling the host or the editors: the audio thread owns these two while it runs.
    const float amount = juce::jlimit(0.0f, 1.0f, w - 1.0f);
    for (int index : { (int) StereoizerProcessor::mixIndex, (int) StereoizerProcessor::widthIndex })
        if (auto* p = stereoizer.getMidiParam(index); p->getValue() != amount)
            p->setValue(amount);

    const bool entering = ! widenerWasRunning;
    if (entering)
    {
        // What the widener held from an earlier run is no part of this signal; the block that brings it in
        // fades from the unwidened image to the widened one.
        stereoizer.clearAudio();
        // Must be taken before processBlock, which overwrites work.
        for (int ch = 0; ch < 2; ++ch)
            fadeBuffer.copyFrom(ch, 0, work, ch, 0, n);
    }
    sectionMidi.clear();
    stereoizer.processBlock(work, sectionMidi);
    stereoizer.mixToBuffer(work);
    widenerWasRunning = true;

    if (entering && n > 0)
    {
        const float inc = 1.0f / (float) n;
        for (int ch = 0; ch < 2; ++ch)
        {
            float* y = work.getWritePointer(ch);
            const float* x = fadeBuffer.getReadPointer(ch);
            for (int i = 0; i < n; ++i)
            {
                // Runs from 1/n to exactly 1. With n = 4 the weights are 0.25, 0.5, 0.75 and 1, so
                // the next piece follows on fully widened without a jump.
                const float g = (float) (i + 1) * inc;
                y[i] = g * y[i] + (1.0f - g) * x[i];
            }
        }
    }
}

void BitCrusherProcessor::feedScopes(const juce::AudioBuffer<float>& work, int n) noexcept
{
    // Every tenth sample of the stream, counted across blocks.
    int i = scopeDecimation;
    for (; i < n; i += scopeDecimationFactor)
    {
        scopeQueueLeft->writeTo(work.getReadPointer(0) + i, 1);
        scopeQueueRight->writeTo(work.getReadPointer(1) + i, 1);
    }
    // Carries the distance into the next piece. From 0 with n = 64, samples 0 to 60 are taken and
    // 6 is left, which is sample 70 of the stream. A piece shorter than the offset writes nothing
    // and only reduces it.
    scopeDecimation = i - n;
}

//==== Scenes (load/save thread) ======================================================================
void BitCrusherProcessor::saveScene(juce::ValueTree scene)
{
    auto child = scene.getOrCreateChildWithName(filterChildId, nullptr);
    // Only the filter gets a child tree; the widener's mix and width are worked out from Spread
    // while processing.
    filter.saveToTree(child);
}

void BitCrusherProcessor::loadScene(juce::ValueTree scene)
{
    auto child = scene.getOrCreateChildWithName(filterChildId, nullptr);
    filter.loadFromTree(child);
    auto& bits = *getMidiParam(bitsIndex);
    bits.setMaxRange(2.0f, 24.0f);
    bits.setRange(2.0f, 24.0f);
    auto& redux = *getMidiParam(rateReduxIndex);
    redux.setMaxRange(1.0f, 200.0f);
    redux.setRange(1.0f, 200.0f);
    // Comes after the filter has loaded, so the cutoff link ends at the fixed depth whatever the
    // scene held.
    linkLfoToCutoff();
    sendChangeMessage();
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* BitCrusherProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* BitCrusherProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
