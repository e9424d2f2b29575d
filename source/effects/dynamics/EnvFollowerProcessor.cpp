/*
 * Derives an envelope from the level of the audio in two separate ways. The block path compares
 * the block's RMS with a threshold to start or release an envelope generator, and leaves the
 * samples untouched. The other path is a pair: calculateEnvelope follows the samples one by one
 * and stores the result, then restoreDynamics multiplies a block by it and brings the loudness
 * back to the level measured before. The pair must run in that order, because the second half
 * reads the envelopes and input levels the first half left. Both paths share the envelope value,
 * the input levels and the display counter.
 */
#include "effects/dynamics/EnvFollowerProcessor.h"

#include "framework/plugin/PluginViews.h"
#include "framework/util/ValueRanges.h"

#include <cmath>

namespace
{
// RMS of one channel, summed in double precision; 0 for an empty block or one marked clear.
float channelRms(const juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.hasBeenCleared() || channel >= buffer.getNumChannels())
        return 0.0f;
    const float* x = buffer.getReadPointer(channel);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];
    return (float) std::sqrt(sum / (double) n);
}

// The one-pole coefficient of a time constant in ms at a rate.
float onePole(float ms, double rate) noexcept
{
    // The product is the time constant in samples: 10 ms at 48000 Hz gives 480, so the coefficient
    // is exp(-1/480), about 0.998.
    const double c = std::exp(-1.0 / ((double) ms * rate * 0.001));
    // A time of 0 ms gives exp of minus infinity, which is 0, and is raised to 0.01. A result that
    // is not finite becomes 1, which makes the follower hold its value.
    return std::isfinite(c) ? (float) juce::jlimit(0.01, 1.0, c) : 1.0f;
}
} // namespace

//==== Construction (message thread) ==================================================================
EnvFollowerProcessor::EnvFollowerProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    uniqueId = typeNumber;
    getEnabledParam().setParamValue(0.0f);

    auto& mode = *addParam(new MidiParam("Mode", buttonRange));
    mode.setButtonMode(MidiParam::toggle);
    mode.setUnits({});
    mode.setDefaultValue(0.0f, false);
    mode.setParamValue(0.0f);

    auto& threshold = *addParam(new MidiParam("Threshold", juce::NormalisableRange<float>(-100.0f, -6.0f)));
    threshold.setMaxRange(-100.0f, -6.0f);
    threshold.setRange(-100.0f, -6.0f);
    threshold.setUnits("dB");
    // Puts -40 dB at the middle of the travel, where an even scale from -100 to -6 would have -53.
    threshold.setSkewFactorFromMidPoint(-40.0);
    threshold.setDefaultValue(-40.0f, false);
    threshold.setParamValue(-40.0f);

    addAliasNamed("Attack", "A", envelope.getAttackParam());
    addAliasNamed("Decay", "D", envelope.getDecayParam());
    addAliasNamed("Sustain", "S", envelope.getSustainParam());
    addAliasNamed("Release", "R", envelope.getReleaseParam());
    addAliasNamed("Attack Slope", "A Slope", envelope.getAttackSlopeParam());
    addAliasNamed("Release Slope", "R Slope", envelope.getReleaseSlopeParam());

    levelQueue = new LockFreeQueue();
    envelopeQueue = new LockFreeQueue();

    envelope.setDecaySustainEnabled(true);
    envelope.sendChangeMessage();
    // Starting from 0, the first block through restoreDynamics fades in instead of jumping to its
    // gain.
    makeupGain = 0.0f;
    initParams();
}

EnvFollowerProcessor::~EnvFollowerProcessor() { stopLoadThreads(); }

MidiParam& EnvFollowerProcessor::addAliasNamed(const juce::String& creationName, const juce::String& shownAs,
                                               MidiParam& target)
{
    // Built on the target's value object and named before it is linked, so that the host and the learn
    // maps know it by its creation name while views show the short one.
    auto* alias = new MidiParam(creationName, ParameterValueObject::Ptr(target.getParam()));
    alias->setName(creationName);
    alias->linkToParam(&target, false, true);
    alias->setName(shownAs);
    return *addParam(alias);
}

//==== Parameters (any thread) ========================================================================
void EnvFollowerProcessor::parameterValueChanged(int index, float)
{
    // Without a rate onePole would fall to its 0.01 floor, so the stored coefficients stay and
    // only the change message goes out.
    const double rate = getSampleRate();
    if (rate > 0.0 && index == attackIndex)
    {
        const float attackMs = getMidiParam(attackIndex)->getParamValue();
        attackCoefficient.store(onePole(attackMs, rate), std::memory_order_relaxed);
        // Samples between two display values, growing with the attack: 10 ms gives 1000. The lower
        // bound of 1 keeps it usable as a divisor.
        displayDecimation.store(juce::jmax(1, (int) (attackMs * 100.0f)), std::memory_order_relaxed);
    }
    else if (rate > 0.0 && index == releaseIndex)
    {
        releaseCoefficient.store(onePole(getMidiParam(releaseIndex)->getParamValue(), rate), std::memory_order_relaxed);
    }
    sendChangeMessage();
}

//==== Preparation ====================================================================================
void EnvFollowerProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    envelope.setSampleRate((int) sampleRate);
    for (auto& e : channelEnvelope)
        e.ensureStorageAllocated(juce::jmax(1, maximumBlockSize));
}

//==== Audio thread ===================================================================================
bool EnvFollowerProcessor::isHostPlaying() noexcept
{
    const auto position = getSharedPlayHead().getPosition();
    return position.hasValue() && position->getIsPlaying();
}

// In calculateEnvelope this has to see the block before it is altered, since restoreDynamics takes
// these levels as its target.
void EnvFollowerProcessor::measureLevels(const juce::AudioBuffer<float>& buffer) noexcept
{
    inputLevel[0] = buffer.getNumChannels() > 0 ? channelRms(buffer, 0) : 0.0f;
    // A one-channel block leaves the right level as it was.
    if (buffer.getNumChannels() >= 2)
        inputLevel[1] = channelRms(buffer, 1);
}

void EnvFollowerProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    measureLevels(buffer);
    previousEnvelope = envelopeValue;

    const float level = 0.5f * inputLevel[0] + 0.5f * inputLevel[1];
    // Silence counts as -100 dB. With the threshold at its lowest, also -100, silence equals it
    // and neither branch below runs, so the envelope carries on as it was.
    const float levelDb = level > 0.0f ? juce::jmax(-100.0f, 20.0f * std::log10(level)) : -100.0f;
    const float threshold = getMidiParam(thresholdIndex)->getParamValue();

    if (levelDb > threshold)
    {
        // Starts only from rest or from the release; otherwise each loud block would trigger the
        // envelope again.
        if (! envelope.isPlaying() || envelope.isInRelease())
            envelope.startPlaying(true);
    }
    else if (levelDb < threshold)
    {
        if (envelope.isPlaying() && ! envelope.isInRelease())
            envelope.stopPlaying(true);
    }

    // One value stands for the whole block and for both channels.
    const float v = envelope.getValueAfter(n);
    envelopeValue = { v, v };
    publish(n, levelDb, v);
}

void EnvFollowerProcessor::publish(int numSamples, float levelDb, float envelopeNow) noexcept
{
    if (numSamples <= 0 || ! isHostPlaying())
        return;
    const int decimation = juce::jmax(1, displayDecimation.load(std::memory_order_relaxed));
    // The remainder carries over, so the spacing holds across blocks: with a decimation of 1000
    // and a counter at 900, 512 samples make one value due and leave 412.
    const int due = (displayCounter + numSamples) / decimation;
    displayCounter = (displayCounter + numSamples) % decimation;
    // More than a queue holds would only be dropped.
    for (int i = 0; i < juce::jmin(due, 1000); ++i)
    {
        if (levelQueue != nullptr)
            levelQueue->writeTo(&levelDb, 1);
        if (envelopeQueue != nullptr)
            envelopeQueue->writeTo(&envelopeNow, 1);
    }
}

void EnvFollowerProcessor::calculateEnvelope(juce::AudioBuffer<float>& buffer)
{
    measureLevels(buffer);
    const int n = buffer.getNumSamples();
    for (auto& e : channelEnvelope)
    {
        e.clearQuick();
        e.ensureStorageAllocated(n); // prepared for the block size: allocates only for a longer block
    }

    const float attack = attackCoefficient.load(std::memory_order_relaxed);
    const float release = releaseCoefficient.load(std::memory_order_relaxed);
    const int decimation = juce::jmax(1, displayDecimation.load(std::memory_order_relaxed));
    const bool playing = isHostPlaying();

    for (int c = 0; c < juce::jmin(2, buffer.getNumChannels()); ++c)
    {
        const float* x = buffer.getReadPointer(c);
        auto& out = channelEnvelope[(size_t) c];
        // Continues from where the last block ended, so the envelope has no seam between blocks.
        float e = envelopeValue[(size_t) c];
        for (int i = 0; i < n; ++i)
        {
            const float v = std::sqrt(std::abs(x[i]));
            const float k = v > e ? attack : release;
            // Moves e towards v and keeps the share k of the distance: from 0 towards 0.5 with k =
            // 0.9 it reaches 0.05.
            e = k * (e - v) + v;
            // The negated comparison also catches NaN, which would otherwise feed back into every
            // later value.
            if (! (e >= 0.00001f))
                e = 0.0f; // below the floor, or not a number
            out.add(e);

            // Counted up to the decimation and back to 0, which a counter that only grew would overflow.
            if (c == 0 && playing && ++displayCounter >= decimation)
            {
                displayCounter = 0;
                if (levelQueue != nullptr)
                    levelQueue->writeTo(&v, 1);
                if (envelopeQueue != nullptr)
                    envelopeQueue->writeTo(&e, 1);
            }
        }
        envelopeValue[(size_t) c] = e;
    }
}

void EnvFollowerProcessor::restoreDynamics(juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin(2, buffer.getNumChannels());
    if (n <= 0 || channels <= 0)
        return;

    for (int c = 0; c < channels; ++c)
    {
        const auto& e = channelEnvelope[(size_t) c];
        float* x = buffer.getWritePointer(c);
        for (int i = 0; i < juce::jmin(n, e.size()); ++i)
            x[i] *= e.getUnchecked(i);
    }

    // A one-channel block stands for both sides.
    const float left = channelRms(buffer, 0), right = channels > 1 ? channelRms(buffer, 1) : left;
    // A one-channel block does not refresh the right input level, so the left one is used twice.
    const float inRight = channels > 1 ? inputLevel[1] : inputLevel[0];
    const float level = juce::jmax(1.0e-8f, 0.5f * left + 0.5f * right);
    // The gain that returns the shaped block to its input level: 0.2 before and 0.05 after gives
    // 4. The floor on the divisor avoids dividing by zero for a silent result, and the limit of
    // 1000 stops near-silence from being blown up.
    float g = (0.5f * inputLevel[0] + 0.5f * inRight) / level;
    g = std::isfinite(g) ? juce::jlimit(0.0f, 1000.0f, g) : 0.0f;

    // The ramp stops one step short of g and the next block begins exactly there: from 0 to 1 over
    // four samples it runs 0, 0.25, 0.5, 0.75. Channels beyond the second get this gain too,
    // though no envelope was applied to them.
    const float step = (g - makeupGain) / (float) n;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* x = buffer.getWritePointer(c);
        for (int i = 0; i < n; ++i)
            x[i] *= makeupGain + (float) i * step;
    }
    makeupGain = g;
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* EnvFollowerProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
