/*
 * Holds one parameter's live value with separate range properties for plain, beat and pitch use,
 * and turns changes into listener calls, a smoothed per-sample curve and a modulated signal.
 * Setters adjust the ranges and then refit the value, which goes back to its default as long as no
 * value has been given. Timed points are queued under the point list's lock, and
 * buildAutomationCurve consumes them block by block. Audio-rate modulation is cleared for a block
 * and later converted in place, once, from offsets to plain values.
 */
#include "framework/params/ParameterValueObject.h"

#include <cmath>
#include <limits>

namespace
{
// Interval 0 means no snapping and skew 1 means linear.
juce::NormalisableRange<float> linearRange(float start, float end) { return { start, end, 0.0f, 1.0f }; }

// Only the ends change, so a skew set by setSkewFactor survives a new range.
void setStartAndEnd(juce::NormalisableRange<float>& r, float start, float end)
{
    r.start = start;
    r.end = end;
}

// Equal within the float epsilon relative to the larger magnitude, or within the smallest normal float;
// exact when either side is not finite.
bool nearlyEqual(float a, float b) noexcept
{
    if (! std::isfinite(a) || ! std::isfinite(b))
        return a == b;

    const auto diff = std::abs(a - b);
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}

// A NaN or infinity in the modulation would otherwise spread into the peaks and the converted
// samples; as 0 it adds no offset.
float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }
} // namespace

ParameterValueObject::ParameterValueObject()
{
    // Reserved here so that filling up to these sizes later does not allocate.
    automationCurve.ensureStorageAllocated(1000);
    realTimePoints.ensureStorageAllocated(maxRealTimePoints);

    fills = { juce::FillType(juce::Colours::transparentBlack), juce::FillType(juce::Colours::white),
              juce::FillType(juce::Colours::transparentBlack), juce::FillType(juce::Colours::white) };

    // Beat and pitch get their ranges although neither is in use yet, so setBeatQuant and
    // setPitchQuant can switch to them without being handed one.
    noneProps.maxRange = noneProps.currentRange = linearRange(0.0f, 1.0f);
    beatProps.maxRange = beatProps.currentRange = linearRange(0.015625f, 4.0f);
    beatProps.units = "meas";
    pitchProps.maxRange = pitchProps.currentRange = linearRange(-24.0f, 24.0f);
    pitchProps.units = "semis";
}

ParameterValueObject::~ParameterValueObject()
{
    // A callback still pending must not reach an object that is being destroyed.
    cancelPendingUpdate();
    masterReference.clear();
}

//==== Values and ranges ==============================================================================
void ParameterValueObject::setValue(float v, bool notify)
{
    // Marked even when v equals the present value: from then on range changes clamp the value
    // instead of reapplying the default. It comes before moveValue so that listeners already run
    // under that rule.
    if (std::isfinite(v))
        markValueGiven();
    moveValue(v, notify);
}

// Stores v without marking it as given, so a parameter moved by applyDefault still follows its
// default afterwards. An equal value returns early, which also stops a listener that writes the
// same value back from looping.
void ParameterValueObject::moveValue(float v, bool notify)
{
    if (v == getValue() || ! std::isfinite(v)) // a non-finite value from a host or a source is never stored
        return;

    // gestureStarted raises the counter, so changes made between two gesture starts carry the same
    // stamp.
    changeStamp = gestureCounter.load();
    value.store(v, std::memory_order_relaxed);
    lastChangeTime = juce::Time::getMillisecondCounter();

    if (notify)
        callListeners();
}

// Linear position within the current range, ignoring any skew: 12 in a range of -24 to 24 gives 36
// / 48 = 0.75. A range of zero width gives 0 instead of a division by zero.
float ParameterValueObject::getValueProp() const
{
    const auto& r = activeProperties().currentRange;
    const auto width = r.end - r.start;
    return width != 0.0f ? (getValue() - r.start) / width : 0.0f;
}

// Inverse of getValueProp: 0.75 in -24 to 24 gives -24 + 0.75 * 48 = 12. It goes through setValue,
// so the result counts as a given value.
void ParameterValueObject::setValueProp(float p)
{
    const auto& r = activeProperties().currentRange;
    setValue(r.start + p * (r.end - r.start), true);
}

void ParameterValueObject::setMaxRange(float min, float max)
{
    auto& props = activeProperties();
    setStartAndEnd(props.maxRange, min, max);
    setStartAndEnd(props.currentRange, min, max);
    // Fitting clamps to the current range and takes the host position from the max range, so both
    // must hold their new ends first.
    fitValueIntoCurrentRange();
}

// The max range stays as it is, and with it the scale on which the host position is measured.
void ParameterValueObject::setRange(float min, float max)
{
    setStartAndEnd(activeProperties().currentRange, min, max);
    fitValueIntoCurrentRange();
}

void ParameterValueObject::resetToMaxRange()
{
    auto& props = activeProperties();
    // Copying the whole range also brings over the skew, which setSkewFactor writes to the max
    // range alone.
    props.currentRange = props.maxRange;
    fitValueIntoCurrentRange();
}

void ParameterValueObject::resetRanges()
{
    noneProps.maxRange = noneProps.currentRange = linearRange(0.0f, 1.0f);
    quantizeType = QuantizeNone;
    fitValueIntoCurrentRange();
}

// Takes over the range sets with their defaults, units and pitch key, but not the kind in use:
// quantizeType, beat and scale stay this object's own, and the fit uses the copied set that they
// select.
void ParameterValueObject::copyRanges(ParameterValueObject& other)
{
    noneProps = other.noneProps;
    beatProps = other.beatProps;
    pitchProps = other.pitchProps;
    fitValueIntoCurrentRange();
}

void ParameterValueObject::setSkewFactor(double s)
{
    activeProperties().maxRange.skew = static_cast<float>(s);
    // The skew moves positions, not values: a value that follows its default keeps it.
    if (followsDefault())
        applyDefault();
}

float ParameterValueObject::getDefaultValue() const
{
    // The one place a plain default meets the skew: its host position in the max range it belongs to.
    const auto& props = defaultProperties();
    if (! props.defaultIsPlain)
        return juce::jlimit(0.0f, 1.0f, props.defaultValue);
    const auto& r = props.maxRange;
    // A plain default of 12 in a linear range of -24 to 24 gives 0.75. Equal ends give 0, since
    // the conversion would divide by their distance.
    return r.end != r.start ? juce::jlimit(0.0f, 1.0f, r.convertTo0to1(getDefaultPlainValue())) : 0.0f;
}

float ParameterValueObject::getDefaultPlainValue() const
{
    const auto& props = defaultProperties();
    const auto& r = props.maxRange;
    // jlimit needs its lower bound first, and the start may lie above the end.
    const auto lowest = juce::jmin(r.start, r.end), highest = juce::jmax(r.start, r.end);
    if (props.defaultIsPlain)
        return juce::jlimit(lowest, highest, props.defaultValue);
    // A normalised default is a host position: through the skew, as every host value is.
    return juce::jlimit(lowest, highest, r.convertFrom0to1(juce::jlimit(0.0f, 1.0f, props.defaultValue)));
}

// The default is stored with the kind that beat and scale select at the time of the call. After a
// later switch of quantisation another set is consulted, with its own default or none. A
// non-finite d leaves the earlier default in place.
void ParameterValueObject::setDefaultValue(float d, bool isNormalised)
{
    if (! std::isfinite(d))
        return;
    auto& props = defaultProperties();
    props.defaultValue = d;
    props.defaultIsPlain = ! isNormalised;
    props.defaultGiven = true;
    if (followsDefault())
        applyDefault();
}

bool ParameterValueObject::followsDefault() const noexcept
{
    return ! valueGiven.load(std::memory_order_relaxed) && defaultProperties().defaultGiven;
}

void ParameterValueObject::applyDefault()
{
    const auto& props = activeProperties();
    const auto& current = props.currentRange;
    // Quantised and rounded first, clamped last, so the current range has the final word: with
    // wholeStep set, 2.6 rounds to 3, and a current range of 0 to 2.5 then brings it to 2.5.
    auto v = quantizeValue(getDefaultPlainValue());
    if (wholeStep)
        v = std::round(v);
    v = v < current.start ? current.start : juce::jmin(v, juce::jmax(current.start, current.end));
    const auto& r = props.maxRange;
    // Set before the value moves, so listeners called by moveValue find the matching position. It
    // is also set when the value is unchanged and moveValue returns early.
    setPosition(r.end != r.start ? juce::jlimit(0.0f, 1.0f, r.convertTo0to1(v)) : 0.0f, v);
    moveValue(v, true);
}

void ParameterValueObject::setCurrentUnits(const juce::String& u)
{
    if (u == units)
        return;

    units = u;
    // Kept with the plain kind as well, because setBeatQuant and setPitchQuant restore the units
    // from there when quantisation is switched off.
    noneProps.units = u;
}

//==== Quantisation ===================================================================================
void ParameterValueObject::setBeatQuant(BeatQuantizations::Beat b)
{
    // These two choose no beat grid. They only set wholeStep, which makes applyDefault round, and
    // leave beat, ranges and units as they were.
    if (b == BeatQuantizations::allInts || b == BeatQuantizations::wholeSteps)
    {
        wholeStep = true;
        return;
    }

    beat = b;

    if (b != BeatQuantizations::none)
    {
        quantizeType = QuantizeBeat;
        beatProps.active = true;
        // A scale left set would take effect again in quantizeValue and defaultProperties as soon
        // as the beat is switched off.
        scale = MusicalScales::none;
        beatProps.units = "meas";
        units = beatProps.units;
    }
    else
    {
        quantizeType = QuantizeNone;
        units = noneProps.units;
    }

    // The value now meets the range of another kind: with the constructor's ranges, a given plain
    // 0 becomes 0.015625 on a switch to beats.
    fitValueIntoCurrentRange();
}

void ParameterValueObject::setPitchQuant(MusicalScales::Scale s)
{
    scale = s;

    if (s == MusicalScales::none)
    {
        quantizeType = QuantizeNone;
        units = noneProps.units;
    }
    else
    {
        pitchProps.active = true;
        quantizeType = QuantizePitch;
        pitchProps.units = "semis";
        units = pitchProps.units;
        // Choosing a scale reopens the full pitch range, so an earlier narrowing of it does not
        // last.
        setStartAndEnd(pitchProps.currentRange, pitchProps.maxRange.start, pitchProps.maxRange.end);
        // quantizeValue and defaultProperties test beat before scale, so a beat left set would
        // hide the new scale.
        beat = BeatQuantizations::none;
    }

    fitValueIntoCurrentRange();
}

// Fills the ranges of kind t without making it the active kind; the closing fit still works on
// whichever kind is active. The key and flag matter for pitch alone, and an unknown kind returns
// before anything changes.
void ParameterValueObject::setQProps(QuantizeType t, juce::NormalisableRange<float> r, int key, bool flag)
{
    switch (t)
    {
        case QuantizeNone: noneProps.maxRange = noneProps.currentRange = r; break;
        case QuantizeBeat:
            beatProps.active = true;
            beatProps.units = "meas";
            beatProps.maxRange = beatProps.currentRange = r;
            break;
        case QuantizePitch:
            pitchProps.active = true;
            pitchProps.units = "semis";
            pitchProps.maxRange = pitchProps.currentRange = r;
            pitchProps.key = key;
            pitchProps.keyFlag = flag;
            break;
        default: return;
    }
    fitValueIntoCurrentRange();
}

// Returns a copy, so a caller cannot alter a range without the refit that the setters perform.
ParameterValueObject::QuantProperties ParameterValueObject::getQProps(QuantizeType t) const
{
    if (t == QuantizePitch)
        return pitchProps;
    if (t == QuantizeBeat)
        return beatProps;
    return noneProps;
}

// Unlike setQProps, this takes the two ranges separately and leaves the kind's active flag, units
// and key alone.
void ParameterValueObject::setKindRanges(QuantizeType t, juce::NormalisableRange<float> maxRange,
                                         juce::NormalisableRange<float> currentRange)
{
    auto& props = t == QuantizeBeat ? beatProps : (t == QuantizePitch ? pitchProps : noneProps);
    props.maxRange = maxRange;
    props.currentRange = currentRange;
    fitValueIntoCurrentRange();
}

float ParameterValueObject::quantizeValue(float v) const noexcept
{
    if (! std::isfinite(v))
        return v;

    if (beat != BeatQuantizations::none)
        return static_cast<float>(Q_Functions::Quantize(v, beat));

    // Also reached when no scale is set, so that case is left to quantizePitch.
    return Q_Functions::quantizePitch(v, pitchProps.key, scale);
}

//==== Gestures, listeners, display ===================================================================
void ParameterValueObject::gestureStarted()
{
    // Counted before the flag is raised: a thread that sees gesturingNow set stamps its changes
    // with the new gesture.
    ++gestureCounter;
    setGesturing(true);
}

void ParameterValueObject::setGesturing(bool isGesturing)
{
    gesturingNow.store(isGesturing);
    gesturing = isGesturing;
}

void ParameterValueObject::add_PVO_Listener(Listener* l)
{
    const juce::ScopedLock sl(listenersLock);
    // A listener added twice is called once per change, and a single removal is enough.
    listeners.addIfNotAlreadyThere(l);
}

void ParameterValueObject::remove_PVO_Listener(Listener* l)
{
    const juce::ScopedLock sl(listenersLock);
    listeners.removeFirstMatchingValue(l);
}

// Notifies even if the value has not moved. The asynchronous form merges several requests into one
// callback on the message thread, while the synchronous one runs the listeners on the caller's
// thread.
void ParameterValueObject::sendMessage(bool synchronous)
{
    if (listeners.isEmpty())
        return;

    if (synchronous)
        callListeners();
    else
        triggerAsyncUpdate();
}

void ParameterValueObject::handleAsyncUpdate() { callListeners(); }

void ParameterValueObject::callListeners()
{
    // A value changes on the audio thread and on others at once (the deck writes "Sync" while a screen
    // does): the list is walked under its lock, never waiting for it. A walk already running on another
    // thread reaches every listener too; one that waits for an edit of the list is delivered from the
    // message thread.
    const juce::ScopedTryLock sl(listenersLock);
    if (! sl.isLocked())
    {
        triggerAsyncUpdate();
        return;
    }
    // From the most recently added listener to the first; a listener may leave during its own call.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked(i)->PVO_Changed(*this);
}

void ParameterValueObject::setColor(juce::Colour c, bool solid)
{
    colour = c;
    // Only the two entries that start out white are recoloured; the transparent ones are left
    // alone.
    fills[3] = juce::FillType(c);
    fills[1] = juce::FillType(solid ? c : c.withMultipliedAlpha(0.33f));
}

//==== Real-time points and the automation curve ======================================================
void ParameterValueObject::prepareAutomationCurve(int maxBlockSize)
{
    // The curve only grows, so going back to smaller blocks costs nothing. Call this before
    // processing, or buildAutomationCurve has to resize during a block.
    if (automationCurve.size() < maxBlockSize)
        automationCurve.resize(maxBlockSize);
}

void ParameterValueObject::addRealTimePoint(float newValue, float time)
{
    // The lock is held only for a bounded insertion into pre-allocated storage.
    const juce::ScopedLock sl(realTimePoints.getLock());

    // The first point at a given time wins; a later one with the same time is dropped and leaves
    // the value unchanged.
    for (const auto& existing : realTimePoints)
        if (existing.time == static_cast<double>(time))
            return;

    if (realTimePoints.size() >= maxRealTimePoints)
        return;

    // Inserted at its place by time, so the list is always sorted without a sort that could allocate.
    const RealTimeCurve point { newValue, static_cast<double>(time) };
    // Searches backwards from the end: with points at 10, 20 and 40, one at 30 starts at index 3,
    // steps over 40 and goes in at index 2.
    int index = realTimePoints.size();
    while (index > 0 && RealTimeDataSorter::compareElements(realTimePoints.getReference(index - 1), point) > 0)
        --index;
    realTimePoints.insert(index, point);

    // The value follows the point latest in time, which need not be the one just added. It is
    // stored directly, so no listener is called and the value is not marked as given.
    value.store(realTimePoints.getLast().value, std::memory_order_relaxed);
    lastChangeTime = juce::Time::getMillisecondCounter();
}

int ParameterValueObject::getNumRealTimePoints() const { return realTimePoints.size(); }

void ParameterValueObject::setRealTimeRecording(bool on)
{
    // Only the change from off to on levels the ramp at the present value; switching on again
    // leaves a running ramp alone.
    if (on && ! realTimeRecording)
    {
        const juce::ScopedLock sl(realTimePoints.getLock());
        ramp.start = ramp.target = getValue();
        ramp.remaining = 0;
    }
    realTimeRecording = on;
}

// A result of -1 means the list was busy and its points are still there, which a caller must tell
// apart from 0, where none were copied.
int ParameterValueObject::takeRealTimePoints(RealTimeCurve* destination, int maxPoints)
{
    const juce::ScopedTryLock sl(realTimePoints.getLock());
    if (! sl.isLocked())
        return -1;
    const int count = juce::jmin(maxPoints, realTimePoints.size());
    for (int i = 0; i < count; ++i)
        destination[i] = realTimePoints.getReference(i);
    // The storage's minimum (above the list's capacity) keeps this removal from reallocating.
    realTimePoints.clearQuick();
    return count;
}

// Both ends are inclusive. False means the list was busy and nothing was removed, so the caller
// has to try again.
bool ParameterValueObject::clearRealTimeData(double from, double to)
{
    const juce::ScopedTryLock sl(realTimePoints.getLock());
    if (! sl.isLocked())
        return false;
    realTimePoints.removeIf([from, to](const RealTimeCurve& p) { return p.time >= from && p.time <= to; });
    return true;
}

// Produces one value per sample by gliding to each queued point. The ramp state outlives the call,
// so a glide cut off by the end of a block goes on in the next. The returned pointer refers to
// this object's own buffer, which the next call overwrites and a resize may move.
const float* ParameterValueObject::buildAutomationCurve(int numSamples, int sampleRate)
{
    numSamples = juce::jmax(0, numSamples);
    if (automationCurve.size() < numSamples)
        automationCurve.resize(numSamples); // only when the owner did not prepare for this block size

    // A busy lock means another thread is adding a point right now: the points wait for the next
    // block and this block continues the running ramp.
    const juce::ScopedTryLock sl(realTimePoints.getLock());
    const bool havePoints = sl.isLocked();

    if (havePoints)
    {
        // The points are kept sorted by time as they are added.
        while (! realTimePoints.isEmpty() && realTimePoints.getFirst().time < 0.0)
            realTimePoints.remove(0);
        if (! realTimePoints.isEmpty() && realTimePoints.getFirst().time > numSamples)
            realTimePoints.remove(0);
    }

    if (static_cast<double>(sampleRate) != ramp.sampleRate)
    {
        ramp.sampleRate = sampleRate;
        // Half a millisecond in whole samples: 24 at 48000, 22 at 44100. Very low rates give 0,
        // and points then act as jumps.
        ramp.length = static_cast<int>(std::floor(sampleRate * 0.0005));
        // The running increment was worked out for the old length, so the glide ends at its
        // target.
        ramp.start = ramp.target;
        ramp.remaining = 0;
    }

    auto* out = automationCurve.getRawDataPointer();

    // The points are read through a raw pointer while the lock is held; the list's own accessors
    // would take the lock again for every sample.
    const int available = havePoints ? realTimePoints.size() : 0;
    const RealTimeCurve* points = havePoints ? realTimePoints.begin() : nullptr;
    int consumed = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        // With no point left and no glide running, the rest of the block is constant and is filled
        // in one go.
        if (consumed == available && ramp.remaining < 1)
        {
            juce::FloatVectorOperations::fill(out + i, ramp.target, numSamples - i);
            break;
        }

        // A point acts on the first sample at or after its time, and at most one is taken per
        // sample: times 10.2 and 10.6 act at samples 11 and 12.
        if (consumed < available && points[consumed].time <= i)
        {
            const auto p = points[consumed++].value;

            // A point that repeats the target is used up without effect; restarting would lengthen
            // a glide already heading there.
            if (! nearlyEqual(p, ramp.target))
            {
                if (ramp.length < 1)
                {
                    ramp.start = ramp.target = p;
                    ramp.remaining = 0;
                }
                else
                {
                    ramp.target = p;
                    ramp.remaining = ramp.length;
                    // ramp.start holds the level reached so far, so a point arriving in mid-glide
                    // bends the curve without a jump. From 0 to 1 over 24 samples, each step is
                    // 1/24.
                    ramp.increment = (p - ramp.start) / static_cast<float>(ramp.length);
                }
            }
        }

        if (ramp.remaining < 1)
        {
            out[i] = ramp.target;
        }
        else
        {
            --ramp.remaining;
            // The last step takes the target itself, so rounding errors in the summed increments
            // cannot leave the curve slightly off.
            ramp.start = ramp.remaining == 0 ? ramp.target : ramp.start + ramp.increment;
            out[i] = ramp.start;
        }
    }

    // Still under the lock taken above; when that lock was busy, nothing was consumed.
    if (consumed > 0)
        realTimePoints.removeRange(0, consumed);

    return out;
}

//==== Modulation =====================================================================================
void ParameterValueObject::clearModBuffer(int numSamples) noexcept
{
    visualModulation.store(0.0f);
    const auto n = juce::jlimit(0, maxModulationBlock, numSamples);
    std::fill(modBuffer.begin(), modBuffer.begin() + n, 0.0f);
}

// Allocates zeroed storage once at its largest size, so later calls return at once and the buffer
// does not move. audioModCapacity bounds the clearing and rescaling loops.
void ParameterValueObject::prepareAudioModBuffer()
{
    if (audioModCapacity >= maxModulationBlock)
        return;

    audioModBuffer.calloc(static_cast<size_t>(maxModulationBlock));
    audioModCapacity = maxModulationBlock;
}

void ParameterValueObject::clearAudioModBuffer(int numSamples) noexcept
{
    // The buffer is allocated before processing (prepareAudioModBuffer); a missing one has nothing to clear.
    if (audioModBuffer != nullptr)
        juce::FloatVectorOperations::clear(audioModBuffer.get(), juce::jlimit(0, audioModCapacity, numSamples));
    // The next block holds offsets again, so rescaleAudioModArray may run once more.
    rescaled = false;
}

void ParameterValueObject::clearAudioModDisplay() noexcept
{
    for (auto& v : visualRing)
        v.store(0.0f, std::memory_order_relaxed);
    visualRingCounter.store(0, std::memory_order_relaxed);
    audioModMax.store(0.0f);
    audioModMin.store(0.0f);
}

void ParameterValueObject::clearAudioModState() noexcept
{
    clearAudioModDisplay();
    // Clears the whole capacity rather than one block, so nothing old remains if a longer block
    // follows.
    if (audioModBuffer != nullptr)
        juce::FloatVectorOperations::clear(audioModBuffer.get(), audioModCapacity);
    rescaled = false;
    writtenMark = false;
}

void ParameterValueObject::resetAudioModulation(int numSamples) noexcept
{
    audioModMax.store(0.0f);
    audioModMin.store(0.0f);
    visualRingCounter.store(juce::jmin(visualRingCounter.load(std::memory_order_relaxed), 0),
                            std::memory_order_relaxed);
    clearAudioModBuffer(numSamples);
}

// Converts the buffer in place from normalised offsets to plain values. The rescaled flag stops a
// second pass in the same block, which would take plain values for offsets.
void ParameterValueObject::rescaleAudioModArray(int numSamples) noexcept
{
    if (! audioRateFlag || audioModBuffer == nullptr || rescaled)
        return;

    const auto n = juce::jlimit(0, audioModCapacity, numSamples);
    // Thins the block for the display: 512 samples give a step of 64 and 8 entries, 100 give a
    // step of 12 and 9 entries. The minimum of 1 keeps the modulo below from dividing by zero in
    // blocks shorter than 8.
    const auto step = juce::jmax(1, n / 8);
    // Both peaks start at 0, so a signal that stays above 0 reports a minimum of 0.
    float maximum = 0.0f, minimum = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto x = finiteOrZero(audioModBuffer[i]);
        maximum = juce::jmax(maximum, x);
        minimum = juce::jmin(minimum, x);
        if (i % step == 0)
        {
            int count = visualRingCounter.load(std::memory_order_relaxed);
            visualRing[(size_t) (count % visualRingSize)].store(x, std::memory_order_relaxed);
            // Folding back by one ring length keeps the slot sequence intact and the counter from
            // overflowing, while a count of at least visualRingSize still shows that the ring has
            // been filled once.
            if (++count >= 2 * visualRingSize)
                count -= visualRingSize;
            visualRingCounter.store(count, std::memory_order_relaxed);
        }
    }

    const auto& range = activeProperties().maxRange;
    // The offsets are added to the value's position in the max range: with a linear -24 to 24 and
    // a value of 0, base is 0.5, and an offset of 0.25 gives 0.75, which maps to 12.
    const auto base = range.convertTo0to1(getValue());

    for (int i = 0; i < n; ++i)
        audioModBuffer[i] = range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, finiteOrZero(audioModBuffer[i]) + base));

    audioModMax.store(maximum);
    audioModMin.store(minimum);
    rescaled = true;
}

void ParameterValueObject::commitVisualModulation(int) noexcept
{
    if (visualModulation.load() != modulationValue)
        visualModulation.store(modulationValue);
}

//==== Private ========================================================================================
ParameterValueObject::QuantProperties& ParameterValueObject::activeProperties() noexcept
{
    return quantizeType == QuantizeBeat ? beatProps : (quantizeType == QuantizePitch ? pitchProps : noneProps);
}

const ParameterValueObject::QuantProperties& ParameterValueObject::activeProperties() const noexcept
{
    return quantizeType == QuantizeBeat ? beatProps : (quantizeType == QuantizePitch ? pitchProps : noneProps);
}

// Selects by beat and scale, with beat first, whereas activeProperties goes by quantizeType.
ParameterValueObject::QuantProperties& ParameterValueObject::defaultProperties() noexcept
{
    return beat != BeatQuantizations::none ? beatProps : (scale == MusicalScales::none ? noneProps : pitchProps);
}

const ParameterValueObject::QuantProperties& ParameterValueObject::defaultProperties() const noexcept
{
    return beat != BeatQuantizations::none ? beatProps : (scale == MusicalScales::none ? noneProps : pitchProps);
}

// A value that follows its default is worked out afresh instead of clamped, so narrowing loses
// nothing. In a max range of -24 to 24, a plain default of 12 becomes 5 under a current range of 0
// to 5 and returns to 12 on resetToMaxRange; a given 12 would stay at 5.
void ParameterValueObject::fitValueIntoCurrentRange()
{
    if (followsDefault())
    {
        applyDefault();
        return;
    }
    const auto& props = activeProperties();
    const auto& r = props.currentRange;
    const auto current = getValue();
    const auto fitted = current < r.start ? r.start : juce::jmin(current, juce::jmax(r.start, r.end));
    // The host position moves with the value: a new object's position would otherwise stay at 0, the bottom
    // of its range, and a saved scene (which stores the plain value at that position) would keep the bottom.
    const auto& m = props.maxRange;
    // The current range may reach beyond the max range, so the value is limited again before its
    // position is worked out.
    const auto inMax = juce::jlimit(juce::jmin(m.start, m.end), juce::jmax(m.start, m.end), fitted);
    if (m.end != m.start)
        setPosition(juce::jlimit(0.0f, 1.0f, m.convertTo0to1(inMax)), inMax);
    // Not setValue, because a fit must not count as a given value.
    moveValue(fitted, true);
}
