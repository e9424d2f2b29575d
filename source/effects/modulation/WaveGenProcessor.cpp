/*
 * Sets up the LFO and carries parameter changes into its wave generator. The constructor adds the
 * parameters in the order of ParamIndex and listens to them; prepareToPlay_internal sizes the
 * buffer and snaps the smoothers to the current settings. From then on the message thread passes
 * changes to the generator through changeListenerCallback, while the audio thread reads the
 * parameters itself at each block and moves the phases and smoothers. One request goes the other
 * way: the audio thread raises unitsNeedReset when it meets unknown rate units, and
 * handleAsyncUpdate answers it.
 */
#include "effects/modulation/WaveGenProcessor.h"

#include "framework/util/FloatComparison.h"
#include "modulation/oscillators/WaveMath.h"

#include <cmath>

namespace
{
constexpr float pi = WaveMath::pi;
// The length of each glide: at 48 kHz, 2400 samples.
constexpr double smoothingSeconds = 0.05;

juce::NormalisableRange<float> unitRange() { return { 0.0f, 1.0f, 0.0f, 1.0f }; }

// The parameter is created as name and renamed only if shownAs differs. The two can mislead: the
// one created as "Tone" is shown as "Tear", and "Tone Depth" is shown as "Tone". Code should go by
// the index.
MidiParam& addRangedParam(ObjectWithParamArray& owner, const char* name, const char* shownAs, const juce::String& units,
                          float low, float high)
{
    auto& p = *owner.addParam(new MidiParam(name, unitRange()));
    if (juce::String(shownAs) != name)
        p.setName(shownAs);
    p.setUnits(units);
    p.setMaxRange(low, high);
    p.setRange(low, high);
    return p;
}
} // namespace

WaveGenProcessor::WaveGenProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true)),
      generator(std::make_shared<WaveGenerator>())
{
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;
    outputBuffer.clear();
    generator->setWaveType(WaveGenerator::sine);

    auto& freq = *addParam(new MidiParam("Freq", unitRange()));
    const juce::NormalisableRange<float> measures(0.015625f, 1.0f);
    freq.setQProps(QuantizeBeat, measures, 0, true);
    freq.setUnits("meas");
    freq.setMaxRange(measures.start, measures.end);
    freq.setRange(measures.start, measures.end);
    freq.setSkewFactorFromMidPoint(0.25);
    freq.setParamValue(0.25f);
    freq.setDefaultValue(0.5f, false);
    // Set a second time because the first call had a plain range with a skew of 1; now the range
    // has the skew that puts 0.25 at its midpoint, and the quantised range takes it over.
    freq.setQProps(QuantizeBeat,
                   juce::NormalisableRange<float>(measures.start, measures.end, 0.0f, freq.getMaxRange().skew), 0,
                   true);
    freq.setQProps(QuantizePitch, juce::NormalisableRange<float>(-24.0f, 24.0f), 0, false);

    auto& amp = addRangedParam(*this, "Amp", "Amp", "%", 0.0f, 100.0f);
    amp.setParamValue(100.0f);
    amp.setDefaultValue(0.9f, true);

    auto& warp = addRangedParam(*this, "Warp", "Skew", "%", -100.0f, 100.0f);
    warp.setParamValue(0.0f);
    warp.setDefaultValue(0.5f, true);

    // Half a turn either way. wrapPhase counts on this: an offset in this range plus a phase
    // within one turn needs one correction at most.
    auto& phase = addRangedParam(*this, "Phase", "Phase", juce::String(juce::CharPointer_UTF8("\xc2\xb0")), -180.0f,
                                 180.0f);
    phase.getParam()->setWholeStep();
    phase.setParamValue(0.0f);
    phase.setDefaultValue(0.5f, true);

    // In semitones: 0 .. 24 makes the synced phase run 1 to 4 times as fast as the master phase.
    auto& tear = addRangedParam(*this, "Tone", "Tear", {}, 0.0f, 24.0f);
    tear.getParam()->setWholeStep();
    tear.setParamValue(0.0f);
    tear.setDefaultValue(0.0f, true);

    auto& tone = addRangedParam(*this, "Tone Depth", "Tone", "%", 0.0f, 100.0f);
    tone.setParamValue(0.0f);
    tone.setDefaultValue(0.5f, true);
    tone.setSkewFactor(0.5);

    auto& pitchOffset = addRangedParam(*this, "Pitch Offset", "Pitch Offset", "semis", -24.0f, 24.0f);
    pitchOffset.getParam()->setWholeStep();
    pitchOffset.setParamValue(0.0f);
    pitchOffset.setDefaultValue(0.5f, true);

    // Takes the thinned-out output of each block for drawing. At about one point per millisecond,
    // 1024 points cover roughly a second.
    outputQueue = new LockFreeQueue();
    outputQueue->setTotalSize(queueCapacity);

    // Freq, Warp, Phase, Tear and Pitch Offset act on the generator through this callback; Amp and
    // Tone are read afresh by each block.
    for (auto* p : getParamArray())
        p->addChangeListener(this);
    initParams();
}

WaveGenProcessor::~WaveGenProcessor()
{
    // The listeners go as well, since a parameter that outlived this object would otherwise call
    // into it.
    stopLoadThreads();
    for (auto* p : getParamArray())
        p->removeChangeListener(this);
}

//==== Preparation ====================================================================================
void WaveGenProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax(1, maximumBlockSize);
    if (outputBuffer.getNumSamples() != block || outputBuffer.getNumChannels() != 2)
        outputBuffer.setSize(2, block);
    outputBuffer.clear();
    // Must come before the smoothers are set: incrementFor divides by the sample rate stored here.
    setPlayConfigDetails(2, 2, sampleRate, block);
    generator->prepareToPlay((float) sampleRate);

    const int ramp = (int) std::floor(sampleRate * smoothingSeconds);
    incrementSmoother.reset(ramp);
    offsetSmoother.reset(ramp);
    for (auto& s : amplitudeSmoothers)
        s.reset(ramp);
    // Comes after the resets, which fix the ramp length, so that later changes glide while the
    // first values apply at once.
    setAllTargetsAndSnap();

    // One point per millisecond, 48 samples at 48 kHz. The lower bound of 1 keeps the queue loop
    // in buildWaveform advancing at rates below 1000 Hz.
    queueStep = juce::jmax(1, (int) (sampleRate * 0.001));
    syncPhase = 0.0;
    // Drops corrections left from an earlier run, which would otherwise be added to the new one.
    activeBleps.reset();
}

void WaveGenProcessor::setAllTargetsAndSnap()
{
    // An LFO prepared anew starts at its rate, offset and level rather than gliding up from zero.
    calculateAngleDelta();
    // Degrees to radians: 90 becomes pi / 2.
    offsetSmoother.setTargetValue(getParameter(phaseIndex).getParamValue() / 180.0f * pi);
    for (auto& s : amplitudeSmoothers)
        s.setTargetValue(readAmplitude());
    // If calculateAngleDelta returned early, for want of a device rate or a number, this settles
    // on the target set before.
    incrementSmoother.setCurrentAndTargetValue(incrementSmoother.getTargetValue());
    offsetSmoother.setCurrentAndTargetValue(offsetSmoother.getTargetValue());
    for (auto& s : amplitudeSmoothers)
        s.setCurrentAndTargetValue(s.getTargetValue());
}

void WaveGenProcessor::handleAsyncUpdate()
{
    // Reads and clears the request in one step, so that the audio thread can raise a new one from
    // here on.
    if (! unitsNeedReset.exchange(false))
        return;
    auto& freq = *getMidiParam(freqIndex);
    // The units may have become valid between the request and this call; then the user's rate
    // stays.
    if (currentRateUnits() != RateUnits::other)
        return;
    freq.setUnits("meas");
    freq.updateValue(0.5f, true, 0.0);
}

//==== Message thread =================================================================================
void WaveGenProcessor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback(source);

    const auto valueOf = [this](int index) { return getMidiParam(index)->getParamValue(); };
    // Only single fields of the generator change here; the audio thread owns the phases and smoothers.
    const auto refreshRate = [this] {
        // A rate that is not a number leaves the generator at its last frequency.
        const double f = frequencyFromParameter(currentRateUnits());
        if (! std::isnan(f) && getSharedData().getDeviceSampleRate() > 0.0)
            generator->setCurrentFreq(incrementFor(f));
    };

    if (source == getMidiParam(warpIndex))
    {
        generator->setSkew(valueOf(warpIndex) / 100.0f);
        generator->triggerRefresh();
    }
    else if (source == getMidiParam(freqIndex))
    {
        refreshRate();
    }
    else if (source == getMidiParam(phaseIndex))
    {
        const float target = valueOf(phaseIndex) / 180.0f * pi;
        auto& smoother = generator->getPhaseSmoother();
        // A target that has not really moved is not set again.
        if (! approximatelyEqual(target, smoother.target))
            smoother.setTarget(target);
    }
    else if (source == getMidiParam(tearIndex) || source == getMidiParam(pitchOffsetIndex))
    {
        // The tone follows Tear and Pitch Offset together, so that moving either never drifts the other.
        generator->setHardSync(true);
        generator->setToneOffset(valueOf(tearIndex) + valueOf(pitchOffsetIndex));
        generator->triggerRefresh();
        refreshRate();
    }
    else
    {
        // Amp, Tone and unknown sources end here without a change message, as nothing in the
        // generator has changed.
        return;
    }
    sendChangeMessage();
}

void WaveGenProcessor::setBWLimited(bool on)
{
    generator->setBandLimited(on);
    generator->triggerRefresh();
}

void WaveGenProcessor::saveScene(juce::ValueTree tree)
{
    // A ValueTree refers to shared data, so the child lands in the caller's tree although the tree
    // is passed by value.
    generator->saveScene(tree.getOrCreateChildWithName(sceneChildId, nullptr));
}

void WaveGenProcessor::loadScene(juce::ValueTree tree)
{
    // A scene without this child gets an empty one, and the generator then loads from that.
    generator->loadScene(tree.getOrCreateChildWithName(sceneChildId, nullptr));
    sendChangeMessage();
}
