/*
 * Turns volume, pan and mute into one gain target per channel, ramps the block toward them and
 * measures the result. processAudio first refreshes rates and targets, then takes each gain at the
 * block's start and end and hands the pair to rampChannel, which applies it, meters the output and
 * feeds the display queue. prepare() has to run before audio starts, because only that path may
 * enlarge the meter rings. Display threads reach the audio side through atomics: asking for a
 * level switches metering on, and the fade time is picked up at the next block.
 */
#include "framework/nodes/AudioNode.h"

#include "framework/nodes/MidiLearnPass.h"
#include "framework/util/FloatComparison.h"

#include <cmath>

namespace
{
constexpr int muteColourId = 10028;
constexpr int soloColourId = 10029;
constexpr int queueCapacity = 1024;

// -100 dB and below becomes exact zero rather than a tiny gain; -20 dB gives 0.1.
float dbToGain(float db) { return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f; }

juce::NormalisableRange<float> unitRange() { return { 0.0f, 1.0f, 0.0f, 1.0f }; }

void makeToggle(MidiParam& p)
{
    p.setButtonMode(MidiParam::toggle);
    p.getParam()->setWholeStep();
    p.setParamValue(0.0f);
    p.setDefaultValue(0.0f, true);
}
} // namespace

AudioNode::AudioNode(const juce::String& nodeName)
    : volume("Volume", unitRange()), pan("Pan", unitRange()), mute("Mute", unitRange()), solo("Solo", unitRange()),
      name(nodeName)
{
    volume.setMaxRange(-80.0f, 6.0f);
    volume.setRange(-80.0f, 6.0f);
    volume.setUnits("dB");
    volume.setSkewFactorFromMidPoint(-12.0);
    volume.setDefaultValue(0.0f, false);

    pan.setMaxRange(-100.0f, 100.0f);
    pan.setRange(-100.0f, 100.0f);
    pan.setUnits("%");
    pan.setDefaultValue(0.5f, true);

    solo.setName("S");
    makeToggle(solo);
    makeToggle(mute);

    setIcons();
}

void AudioNode::setPluginName(const juce::String& pluginName)
{
    // Other characters are dropped, not replaced: "My Synth-2" becomes "MySynth2".
    pluginNodeName = pluginName.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

//==== Message thread =================================================================================
void AudioNode::setIcons()
{
    sharedData->refreshStyleSheet();
    // The palette's mute and solo colours, when the look-and-feel defines them; the slashed-circle icon
    // comes with the style sheet's icons.
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    if (lookAndFeel.isColourSpecified(muteColourId))
        mute.getParam()->setColor(lookAndFeel.findColour(muteColourId), false);
    if (lookAndFeel.isColourSpecified(soloColourId))
        solo.getParam()->setColor(lookAndFeel.findColour(soloColourId), false);
}

LockFreeQueue::Ptr AudioNode::getLockFreeQueue(int channel) { return queues.get(channel, queueCapacity); }

float AudioNode::getOutputLevel(int channel)
{
    // Set before the channel is checked, so a request for any channel starts both meters.
    meteringActive = true;
    if (channel == -1)
        return 0.5f * (meters[0].getCurrentRMS() + meters[1].getCurrentRMS());
    return juce::isPositiveAndBelow(channel, 2) ? meters[channel].getCurrentRMS() : 0.0f;
}

float AudioNode::getPeakLevel(int channel)
{
    meteringActive = true;
    if (channel == -1)
        return 0.5f * (meters[0].getCurrentPeak() + meters[1].getCurrentPeak());
    return juce::isPositiveAndBelow(channel, 2) ? meters[channel].getCurrentPeak() : 0.0f;
}

void AudioNode::loadScene(juce::ValueTree tree)
{
    for (auto* p : { &volume, &pan, &mute, &solo })
        p->loadScene(tree);
}

void AudioNode::saveScene(juce::ValueTree tree)
{
    for (auto* p : { &volume, &pan, &mute, &solo })
        p->saveScene(tree);
}

void AudioNode::loadSettings(juce::ValueTree tree)
{
    // Only the learnt maps are read here; the values themselves come through loadScene.
    for (auto* p : { &volume, &pan, &mute, &solo })
        p->loadMap(tree);
}

//==== Preparing thread ===============================================================================
void AudioNode::prepare()
{
    applyRates(static_cast<int>(sharedData->getInternalSampleRate()), sharedData->getInternalBlockSize(), true);
}

// Shared by both threads: prepare() passes true and may allocate, while the audio thread passes
// false and is held to the rings' capacity. With rings prepared at 48000 Hz (4800 samples), a
// switch to 96000 Hz asks for 9600 but keeps 4800, a window of 50 ms.
void AudioNode::applyRates(int rate, int blockSize, bool mayGrowMeters)
{
    lastBlockSize = blockSize;
    // Below 10 Hz, which includes a rate of 0 before one is published, the window would come out
    // as 0 samples, so the meters keep their old one.
    if (rate >= 10)
        for (auto& meter : meters)
            meter.setWinSize(mayGrowMeters ? rate / 10 : juce::jmin(rate / 10, meter.getCapacity())); // 100 ms

    lastRampRate = rate;
    // Loaded once, so that the ramp length and the value refreshIfNeeded compares against agree
    // even if the fade time changes meanwhile. At 48000 Hz, 100 ms gives 4800 steps.
    lastFadeTimeMs = fadeTimeMs.load();
    const auto rampLength = static_cast<int>(
        std::floor(static_cast<double>(rate) * static_cast<double>(lastFadeTimeMs) / 1000.0));
    setRampLength(leftGain, rampLength);
    setRampLength(rightGain, rampLength);
}

//==== Audio thread ===================================================================================
void AudioNode::refreshIfNeeded()
{
    const int blockSize = sharedData->getInternalBlockSize();
    const int rate = static_cast<int>(sharedData->getInternalSampleRate());
    if (blockSize != lastBlockSize || rate != lastRampRate || fadeTimeMs.load() != lastFadeTimeMs)
        applyRates(rate, blockSize, false);
}

void AudioNode::setRampLength(juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& gain, int samples)
{
    // A ramp in progress goes on toward its target from where it is, over the new length.
    const float current = gain.getCurrentValue();
    // Both values must be read before reset(), which jumps the current value to the target.
    // Setting the target last starts the ramp anew with the new step count; with a length of 0 it
    // jumps there at once.
    const float target = gain.getTargetValue();
    gain.reset(samples);
    gain.setCurrentAndTargetValue(current);
    gain.setTargetValue(target);
}

void AudioNode::calculateCurrentVolume()
{
    refreshIfNeeded();

    float leftTarget = 0.0f, rightTarget = 0.0f;
    // A muted node keeps both targets at 0, so muting fades out over the ramp instead of cutting
    // off.
    if (mute.getParamValue() == 0.0f)
    {
        // Pan law: +2.97 dB on the near side at the extremes, 0 dB for both at the centre.
        const float p = juce::jlimit(0.01f, 0.99f, pan.getValue());
        // The clamp above keeps both divisors away from zero. At p = 0.5 both sides get 6 - 6 = 0
        // dB; at 0.75 left gets -6 dB and right +2 dB; at 0.01 right falls to -294 dB, which
        // dbToGain makes silence.
        const float leftDb = 6.0f - 3.0f / (1.0f - p);
        const float rightDb = 6.0f - 3.0f / p;
        const float volumeGain = volumeAppliedByOwner.load() ? 1.0f : dbToGain(volume.getParamValue());
        const float level = volumeGain * volumeScale.load();
        leftTarget = level * dbToGain(leftDb);
        rightTarget = level * dbToGain(rightDb);
    }

    // A new target restarts the ramp at full length, so one that counts as equal to the present
    // target is not set again.
    for (auto [gain, target] : { std::pair { &leftGain, leftTarget }, std::pair { &rightGain, rightTarget } })
        if (! approximatelyEqual(target, gain->getTargetValue()))
            gain->setTargetValue(target);
}

void AudioNode::processAudio(juce::AudioBuffer<float>& buffer)
{
    calculateCurrentVolume();
    if (sharedData->getInternalSampleRate() == 0.0f)
        return;

    const int n = buffer.getNumSamples();
    // skip() moves the ramp on by the whole block, and the two readings become the ends of a
    // straight line across it. A ramp that finishes inside the block is therefore stretched to the
    // block's end.
    const float a = leftGain.getCurrentValue();
    leftGain.skip(n);
    const float b = leftGain.getCurrentValue();
    const float c = rightGain.getCurrentValue();
    rightGain.skip(n);
    const float d = rightGain.getCurrentValue();

    if (n < 1)
        return;
    if (buffer.getNumChannels() > 0)
        rampChannel(buffer, 0, a, b);
    if (buffer.getNumChannels() > 1)
        rampChannel(buffer, 1, c, d);
}

void AudioNode::rampChannel(juce::AudioBuffer<float>& buffer, int channel, float from, float to)
{
    const int n = buffer.getNumSamples();
    // Scaling a cleared buffer would change nothing. The meters below still take in its zeros, so
    // the levels fall during silence.
    if (! buffer.hasBeenCleared())
        buffer.applyGainRamp(channel, 0, n, from, to);

    // A read pointer leaves the buffer's cleared flag standing; a write pointer would reset it.
    const float* samples = buffer.getReadPointer(channel);
    if (meteringActive.load(std::memory_order_relaxed))
        meters[channel].addSamples(samples, n);

    // One sample in 32 is queued, taken after the gain: starting from a count of 0, a 512-sample
    // block yields 16 values.
    if (auto* queue = queues.peek(channel))
        for (int i = 0; i < n; ++i)
            if (++decimationCounter >= decimationInterval)
            {
                decimationCounter = 0;
                queue->writeTo(samples + i, 1);
            }
}

void AudioNode::processMidi(juce::MidiBuffer& in, juce::MidiBuffer& out)
{
    for (auto* p : { &volume, &pan, &mute, &solo })
        runMidiLearnPass(*p, in, out, -1.0f);
}
