/*
 * Records the input into a ring one measure long and cuts grains from it. For each piece of a
 * block, recInput writes the ring, the gate moves on and addGrains runs. Parameter changes reach
 * startGrain, which snaps a start position, and rebuildGrain, which copies and fades the grain.
 * The recording, grain and gate are shared under grainLock: the block tries for it, other callers
 * wait. Methods ending in Locked expect it held and must not take it again, as juce::SpinLock is
 * not re-entrant. A new measure length is posted in requestedLength and applied by
 * serviceMeasureRequest.
 */
#include "effects/stutter/GrainProcessor.h"

#include "effects/stutter/GrainParameters.h"
#include "effects/stutter/GrainTiming.h"
#include "framework/plugin/PluginViews.h"
#include "framework/util/BlockPieces.h"
#include "framework/util/LockFreeQueue.h"

#include <cmath>

using namespace GrainParameters;

namespace
{
// A measure longer than this is recorded as this many seconds, as in the stutter.
constexpr double longestMeasureSeconds = 64.0;
} // namespace

//==== Construction (message thread) ==================================================================
GrainProcessor::GrainProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    // The handlers look parameters up by index, so the order of these additions has to match the
    // index names; a parameter added or moved here needs its index changed too.
    addEnabledToggle(*this);
    addAlias(*this, getMixParam());
    // 0.3244863 is the skew that puts 1/16 measure at mid-travel, the same that skewForCentre
    // works out for the window below: log 0.5 / log(15 / 127).
    addGrainLength(*this, "Grain Length", "Size", 0.3244863, BeatQuantizations::common);
    addGrainLength(*this, "Grain Window", "Window", skewForCentre(1.0f / 256.0f, 0.5f, 1.0f / 16.0f),
                   BeatQuantizations::straight);

    // Both start at their own speed: 0 semitones and 100 %.
    auto& pitch = addRanged(*this, "Grain Pitch", "Pitch", "%", 50.0f, 200.0f);
    pitch.setQProps(QuantizePitch, juce::NormalisableRange<float>(-24.0f, 24.0f), 0, true);
    pitch.setPitchQuant(MusicalScales::semis);
    pitch.setParamValue(0.0f);

    auto& tempo = addRanged(*this, "Grain Tempo", "Tempo", "%", 50.0f, 200.0f);
    tempo.setQProps(QuantizePitch, juce::NormalisableRange<float>(-24.0f, 24.0f), 0, true);
    tempo.setParamValue(100.0f);

    addRanged(*this, "Grain Position", "Position", "%", 0.0f, 100.0f);
    addRanged(*this, "Fade Length", "Fade", "%", 0.0f, 100.0f);

    initParams();
    startTimer(50);
}

GrainProcessor::~GrainProcessor()
{
    // The timer stops first, so that it cannot ask for a resize while the object is being taken
    // down.
    stopTimer();
    stopLoadThreads();
}

//==== Preparation and measure length (message thread) ================================================
int GrainProcessor::currentMeasureLength()
{
    // At 44100 Hz the cap is 64 s, or 2822400 samples; 2^26 samples takes over only above 1048576
    // Hz. The lower bound of 2 leaves the half-measure grain at least one sample.
    const double longest = juce::jlimit(2.0, (double) (1 << 26), effectRate * longestMeasureSeconds);
    return juce::jlimit(2, (int) longest,
                        MySharedData::measureLengthSamples(effectRate, getSharedPlayHead().getPosition()));
}

// The caller holds grainLock. Without clear the recorded samples stay, and both positions are
// wrapped so that they remain valid indices in a shorter ring.
void GrainProcessor::resizeForMeasure(int length, bool clear)
{
    // The grain's storage has room for the longest grain, one measure, so that a rebuild never allocates.
    recordBuffer.setSize(2, length, ! clear, true, false);
    grainBuffer.setSize(2, length + 1, ! clear, true, false);
    // This shrink avoids reallocation, so the length + 1 samples just allocated stay available
    // behind the half-measure grain.
    grainBuffer.setSize(2, length / 2, ! clear, true, true);
    if (clear)
    {
        recordBuffer.clear();
        grainBuffer.clear();
    }
    measureLength.store(length);
    grainLength.store(grainBuffer.getNumSamples());
    writePosition.store(GrainTiming::wrap(writePosition.load(), length));
    grainStart.store(GrainTiming::wrap(grainStart.load(), length));
}

void GrainProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    // Hosts may set the play head on their audio thread: the timer resizes, keeping what was recorded.
    requestedLength.store(currentMeasureLength());
    InternalPlugin::setPlayHead(newPlayHead);
}

void GrainProcessor::serviceMeasureRequest()
{
    // Zero or less means that nothing was requested. The check comes before the lock, so that an
    // unchanged measure never holds up the audio thread.
    const int wanted = requestedLength.load();
    if (wanted <= 0 || wanted == measureLength.load())
        return;
    const juce::SpinLock::ScopedLockType lock(grainLock);
    resizeForMeasure(wanted, false);
}

void GrainProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, maximumBlockSize);
    const juce::SpinLock::ScopedLockType lock(grainLock);
    // The rate has to be set before currentMeasureLength() is called below, which reads it.
    effectRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    preparedBlock = juce::jmax(1, maximumBlockSize);
    fader.setFadeLength((int) (effectRate / 20.0));
    resizeForMeasure(currentMeasureLength(), true);
    requestedLength.store(measureLength.load());
    outputBuffer.setSize(2, preparedBlock);
    outputBuffer.clear();
    const int rates = juce::jmax((int) effectRate, preparedBlock);
    rateArray.ensureStorageAllocated(rates);
    while (rateArray.size() < rates)
        rateArray.add(1.0f);
    // Both ramps last 10 ms, 441 steps at 44100 Hz.
    rate.reset((int) std::floor(effectRate * 0.01));
    gateGain.reset((int) std::floor(effectRate * 0.01));
    heldGate = gateGain.getCurrentValue();
}

//==== Block (audio thread) ===========================================================================
void GrainProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    forEachPiece(buffer, preparedBlock, [this](juce::AudioBuffer<float>& piece, int) {
        const int n = juce::jmin(piece.getNumSamples(), outputBuffer.getNumSamples());
        float from = heldGate, to = heldGate;
        {
            // The audio thread must not wait. If another thread holds the lock, this piece is not
            // recorded and addGrains is not called, and the gate stays at heldGate, where its last
            // ramp ended, so that the gain does not jump.
            const juce::SpinLock::ScopedTryLockType lock(grainLock);
            if (lock.isLocked())
            {
                recInput(piece, n);
                // The gate advances by the whole piece at once; its values before and after become
                // the two ends of the linear ramp below.
                from = gateGain.getCurrentValue();
                gateGain.skip(n);
                to = gateGain.getCurrentValue();
                heldGate = to;
                addGrains(n);
            }
        }
        if (! piece.hasBeenCleared())
            for (int c = 0; c < piece.getNumChannels(); ++c)
                piece.applyGainRamp(c, 0, n, from, to);

        juce::AudioBuffer<float> out(outputBuffer.getArrayOfWritePointers(), 2, n);
        if (! out.hasBeenCleared())
            out.clear();
        for (int c = 0; c < juce::jmin(2, piece.getNumChannels()); ++c)
        {
            if (gateEnabled.load() || piece.hasBeenCleared())
                piece.copyFrom(c, 0, out, c, 0, n);
            else
                piece.addFrom(c, 0, out, c, 0, n);
        }
    });
}

void GrainProcessor::recInput(const juce::AudioBuffer<float>& buffer, int n)
{
    const int measure = currentMeasureLength();
    // The measure can change during playback, and resizing here could allocate on the audio
    // thread, so only the request is posted.
    if (recordBuffer.getNumSamples() != measure)
    {
        // The timer sizes the recording; until then nothing is recorded.
        requestedLength.store(measure);
        return;
    }
    // The write place follows the play head's phase, which ties an index in the ring to a moment
    // of the measure.
    const auto phase = GrainTiming::phaseInMeasure(getSharedPlayHead().getPosition());
    const int p = GrainTiming::placeInMeasure(phase, measure, writePosition.load());
    for (int c = 0; c < 2; ++c)
    {
        // A mono input feeds both channels of the recording.
        const float* source = buffer.getReadPointer(juce::jmin(c, buffer.getNumChannels() - 1));
        float* ring = recordBuffer.getWritePointer(c);
        for (int i = 0, k = p; i < n; ++i)
        {
            // A NaN or infinity is recorded as silence, since it would otherwise return with every
            // grain cut from this place.
            ring[k] = std::isfinite(source[i]) ? source[i] : 0.0f;
            if (++k == measure)
                k = 0;
        }
    }
    // With a measure of 1000 samples, 256 written from 900 end at 156.
    writePosition.store(GrainTiming::wrap((std::int64_t) p + n, measure));
}

//==== Grains (any thread, under the lock) ============================================================
float GrainProcessor::getGrainReadPosition() const
{
    const juce::SpinLock::ScopedLockType lock(grainLock);
    return grainReadPosition;
}

float GrainProcessor::getRecordLevel(int start, int count) const
{
    const juce::SpinLock::ScopedLockType lock(grainLock);
    return GrainTiming::recordLevel(recordBuffer, start, count);
}

void GrainProcessor::setGateTarget(float target)
{
    const juce::SpinLock::ScopedLockType lock(grainLock);
    // An unchanged target is left alone, so that a ramp under way is not started again.
    if (gateGain.getTargetValue() != target)
        gateGain.setTargetValue(target);
}

void GrainProcessor::parameterValueChanged(int index, float value)
{
    switch (index)
    {
        case enabledIndex:
            if (getLiveParam().getParamValue() == 1.0f)
            {
                const juce::SpinLock::ScopedLockType lock(grainLock);
                if (value >= 0.5f)
                    startGrainLocked(-1);
                else if (gateGain.getTargetValue() != 1.0f)
                    gateGain.setTargetValue(1.0f);
                // The reset follows the start, because the rebuild needs the old read position to
                // fade out the grain that was playing.
                grainReadPosition = 0.0f;
            }
            break;
        case grainPitchIndex:
        {
            const juce::SpinLock::ScopedLockType lock(grainLock);
            // Only the target moves here; the grain keeps its present length until the next
            // rebuild.
            rate.setTargetValue(GrainTiming::rateOf(*getMidiParam(grainPitchIndex)));
            break;
        }
        case grainPositionIndex:
        {
            const int measure = juce::jmax(1, measureLength.load());
            // The value is a share of the measure: 0.25 of 88200 samples asks for 22050, and 1.0
            // wraps round to 0. The result is never -1, which would mean the write position.
            const double v = std::isfinite(value) ? juce::jlimit(0.0, 1.0, (double) value) : 0.0;
            startGrain(GrainTiming::wrap((std::int64_t)(v * measure), measure));
            break;
        }
        // The grain is cut again with its new fades, while the read position carries on and
        // nothing is handed to the fader.
        case fadeLengthIndex: rebuildGrain(false); break;
        default: break;
    }
}

double GrainProcessor::getRelGrainLength() const
{
    return GrainTiming::lengthInSamples(*getMidiParam(grainLengthIndex), juce::jmax(1, measureLength.load()),
                                        effectRate);
}

double GrainProcessor::getAbsGrainLength() const
{
    // The recorded samples a grain uses up: 11025 samples at a rate of 2 take 22050 from the ring.
    return getRelGrainLength() * (double) GrainTiming::rateOf(*getMidiParam(grainPitchIndex));
}

double GrainProcessor::getWinLength() const
{
    return juce::jmax(1.0, GrainTiming::lengthInSamples(*getMidiParam(grainWindowIndex),
                                                        juce::jmax(1, measureLength.load()), effectRate));
}

bool GrainProcessor::isTriggered() const { return getMidiParam(enabledIndex)->getParamValue() != 0.0f; }

void GrainProcessor::startGrain(int position)
{
    const juce::SpinLock::ScopedLockType lock(grainLock);
    startGrainLocked(position);
}

void GrainProcessor::rebuildGrain(bool fadeOld)
{
    const juce::SpinLock::ScopedLockType lock(grainLock);
    rebuildGrainLocked(fadeOld);
}

void GrainProcessor::startGrainLocked(int position)
{
    const int measure = recordBuffer.getNumSamples();
    const double relative = getRelGrainLength();
    // The division is whole: with a measure of 88200 samples, a grain of 344 or fewer is not
    // started.
    if (measure <= 0 || relative <= (double) (measure / 256))
        return;
    if (position == -1)
        position = writePosition.load();
    position = GrainTiming::wrap(position, measure);
    const int start = grainStart.load();
    // A position inside the stretch the current grain covers starts nothing new. From 22050, with
    // 11025 samples at rate 1, that is 22050 to 33075.
    if (position >= start && position <= start + (int) (relative * (double) rate.getTargetValue()))
        return;

    const int q = GrainTiming::snapToWindow(position, getWinLength(), measure);
    grainStart.store(q);
    // The snapped start is shown on the parameter without notifying: its handler calls startGrain,
    // which would wait for the lock already held here.
    getMidiParam(grainPositionIndex)->updateValue((float) q / (float) measure, false, 0.0);
    rebuildGrainLocked(true);

    if (gateEnabled.load() && gateGain.getTargetValue() != 0.0f)
        gateGain.setTargetValue(0.0f);
}

void GrainProcessor::rebuildGrainLocked(bool fadeOld)
{
    if (! isTriggered())
        return;
    // The old grain goes to the fader before grainBuffer is refilled below. A read position of 0
    // means that it has not begun, so there is nothing to fade.
    if (fadeOld && grainReadPosition != 0.0f)
    {
        fader.addFade((double) grainReadPosition, grainBuffer, 1.0f, rateArray.isEmpty() ? 0.0f : rateArray.getLast());
        grainReadPosition = 0.0f;
    }

    const int measure = recordBuffer.getNumSamples();
    // One sample more than the stretch: 11025 samples at rate 1.5 give 16537 + 1. The limit of
    // measure + 1 matches the storage resizeForMeasure reserved.
    const double wanted = std::floor(getRelGrainLength() * (double) rate.getTargetValue()) + 1.0;
    const int length = (int) juce::jlimit(0.0, (double) (measure + 1), wanted);
    if (length <= 0)
        return;
    const float fadeAmount = juce::jlimit(0.0f, 1.0f, getMidiParam(fadeLengthIndex)->getValue());
    // Each fade takes up to half the grain, so at 100 % they meet in the middle. It lasts at least
    // 1 ms, 44 samples at 44100 Hz, but no longer than the grain itself.
    const int fade = juce::jmin(length,
                                juce::jmax((int) ((float) length * 0.5f * fadeAmount), (int) (effectRate / 1000.0)));

    grainBuffer.setSize(2, length, false, false, true);
    const int start = grainStart.load();
    if (start >= 0 && start < measure && recordBuffer.getNumChannels() > 0)
        CopyFromCircularBuffer(&grainBuffer, &recordBuffer, start);
    for (int c = 0; c < juce::jmin(2, grainBuffer.getNumChannels()); ++c)
    {
        grainBuffer.applyGainRamp(c, 0, fade, 0.0f, 1.0f);
        grainBuffer.applyGainRamp(c, length - fade, fade, 1.0f, 0.0f);
    }
    grainLength.store(length);
    rebuilds.fetch_add(1);
}

void GrainProcessor::triggerGrainMove()
{
    const juce::SpinLock::ScopedLockType lock(grainLock);
    const auto& tempo = *getMidiParam(grainTempoIndex);
    const auto units = tempo.getUnits();
    const int measure = juce::jmax(1, recordBuffer.getNumSamples());
    if (units == "meas" || units == "%")
    {
        // In measures, a tempo of 0.25 moves the start by 22050 of 88200 samples, so 77175 wraps
        // to 11025. With units other than these two the start stays put.
        const auto step = (std::int64_t)((double) measure * (double) tempo.getParamValue());
        grainStart.store(GrainTiming::wrap((std::int64_t) grainStart.load() + step, measure));
    }
    grainReadPosition = 0.0f;
    rebuildGrainLocked(true);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* GrainProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* GrainProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
