/*
 * Plays a looping ring of points as a modulation signal and lets drawing, recording and scene
 * loading change it. Writes land on key points, and rebuildLocked then derives the points between
 * them from the shape settings. The audio thread turns the transport into a cycle position and
 * interpolates the ring there. The ring and the drawing state are shared under dataLock: methods
 * whose names end in Locked, and recordBlock, expect the caller to hold it. Editing methods wait
 * for the lock, while the audio thread only tries it and repeats its last value when it is taken.
 */
#include "modulation/sources/SeqMod.h"

#include "modulation/sources/ModSourceViews.h"

#include "modulation/sources/ModTransport.h"

#include <cmath>

namespace
{
// Keeps the cycle length above zero, because Cycle::read divides by it.
constexpr double shortestLengthMeasures = 1.0 / 64.0;

std::unique_ptr<MidiParam> makeParam(const juce::String& name, float min, float max, bool wholeSteps)
{
    auto p = std::make_unique<MidiParam>(name, juce::NormalisableRange<float>(0.0f, 1.0f, 0.0f, 1.0f));
    p->setRange(min, max);
    p->setMaxRange(min, max);
    if (wholeSteps)
        p->getParam()->setWholeStep();
    return p;
}

// A quadratic Bezier from 0 to 1 with its middle control point at k: 0.5 is a straight line.
float bend(float t, float k) noexcept
{
    // At t = 0.5 the result is 0.25 + 0.5 * k, so k = 0.5 gives 0.5 and k = 1.1 gives 0.8. A k
    // outside 0..1 can push the curve slightly past its ends, which rebuildLocked cuts off with
    // its final limit.
    t = juce::jlimit(0.0f, 1.0f, t);
    return t * t + 2.0f * k * (t - t * t);
}

// The blend from s toward v at t: never past v, and exactly v at the end.
float blend(float s, float v, float t) noexcept
{
    // Returned directly because s + (v - s) can miss v by a rounding error.
    if (t >= 1.0f)
        return v;
    const float r = s + juce::jmax(0.0f, t) * (v - s);
    // jlimit needs its lower bound first, so falling and rising blends pass the ends in opposite
    // order.
    return s < v ? juce::jlimit(s, v, r) : juce::jlimit(v, s, r);
}

// The remainder of a negative number is negative in C++, hence the second step: wrap(-1, 16) goes
// -1, 15, 15. n must be above zero.
int wrap(int i, int n) noexcept { return ((i % n) + n) % n; }

// The cycle position of the samples of one block: the host's position, fixed for the whole block, or the
// state's free-running count over the length of one cycle at the host's tempo.
struct Cycle
{
    bool sync = false;
    double fixed = 0.0;
    double samplesPerCycle = 0.0;

    float at(juce::uint64 counter) const noexcept
    {
        if (sync)
            return static_cast<float>(fixed);
        // Written as a negated comparison so that NaN is caught along with zero.
        if (! (samplesPerCycle > 0.0))
            return 0.0f;
        // With 96000 samples per cycle, a count of 120000 leaves 24000, which is position 0.25.
        // Narrowing to float may round up to exactly 1, which valueAtLocked wraps to the first
        // point.
        const double p = std::fmod(static_cast<double>(counter), samplesPerCycle) / samplesPerCycle;
        return static_cast<float>(juce::jlimit(0.0, 1.0, p));
    }

    static Cycle read(bool sync, double lengthMeasures, const ModTransport& tempo)
    {
        Cycle c;
        c.sync = sync;
        const double length = juce::jmax(shortestLengthMeasures, std::isfinite(lengthMeasures) ? lengthMeasures : 1.0);
        const float rate = tempo.sampleRate;
        if (sync)
        {
            // Counts the song position in measures of four quarter notes. With ppq = 10 and a
            // length of 2, x is 2.5, the remainder 0.5 and the position 0.25. A song position
            // before zero gives a negative remainder, which the limit turns into 0.
            const double x = tempo.hasPpq ? tempo.ppq * 0.25 : 0.0;
            c.fixed = juce::jlimit(0.0, 1.0, std::fmod(x, length) / length);
            if (! std::isfinite(c.fixed) || c.fixed < 0.0)
                c.fixed = 0.0;
        }
        else if (rate > 0.0f)
        {
            const double beatsPerSecond = tempo.tempoOr120() / 60.0;
            const int beats = tempo.beatsPerMeasure > 0 ? tempo.beatsPerMeasure : 4;
            // At 48000 Hz and 120 beats per minute there are 2 beats per second, so one measure of
            // 4 beats takes 48000 / 2 * 4 = 96000 samples.
            c.samplesPerCycle = static_cast<double>(rate) / beatsPerSecond * beats * length;
        }
        return c;
    }
};
} // namespace

//==== Construction ===================================================================================
SeqMod::SeqMod()
{
    setType(STEP_SEQUENCER);

    stepsParam = makeParam("Steps", 4.0f, 64.0f, true);
    stepsParam->setSkewFactorFromMidPoint(16.0);
    stepsParam->setDefaultValue(16.0f, false);
    stepsParam->setParamValue(16.0f);

    shapeParam = makeParam("Shape", 1.0f, 4.0f, true);
    shapeParam->setValueLabels({ "linear", "bezier", "quad", "exp" }, false);
    shapeParam->setDefaultValue(1.0f, false);
    shapeParam->updateValue(1.0f, false, 0.0);

    skewParam = makeParam("Skew", -100.0f, 100.0f, false);
    skewParam->setUnits("%");
    skewParam->setDefaultValue(0.0f, false);
    skewParam->setParamValue(0.0f);

    destParam = makeParam("Dest", 1.0f, 5.0f, true);
    destParam->setValueLabels({ "next", "prev", "max", "min", "zero" }, false);
    destParam->updateValue(1.0f, false, 0.0);

    amtParam = makeParam("Amt", 0.0f, 100.0f, false);
    amtParam->setUnits("%");
    amtParam->setDefaultValue(100.0f, false);
    amtParam->setParamValue(100.0f);

    lengthParam = makeParam("Length", 0.125f, 8.0f, false);
    lengthParam->setQProps(QuantizeBeat, { 0.125f, 8.0f }, 0, true);
    lengthParam->setBeatQuant(BeatQuantizations::straight);
    // The skew first: it keeps the normalised position, so a value set before it would move.
    lengthParam->setSkewFactorFromMidPoint(1.0);
    lengthParam->setDefaultValue(1.0f, false);
    lengthParam->setParamValue(1.0f);
    lengthParam->setValueLabels({ "1/8", "1/4", "1/2", "1", "2", "4", "8" }, true);
    lengthParam->setDisplayFormat("1/");

    // A flat ring, so that there are points to play and edit before any scene is loaded. At 16
    // steps a key falls on every eighth point.
    autoData.insertMultiple(0, 0.0f, defaultNumPoints);

    // Broadcasters take listeners on the message thread only; the source may be built on the load thread.
    juce::WeakReference<SeqMod> weak(this);
    juce::MessageManager::callAsync([weak] {
        // The source may be destroyed before the message thread gets here, in which case the weak
        // reference yields null and nothing is registered.
        if (auto* self = weak.get())
            for (auto* p : self->listenedParams())
                p->addChangeListener(self);
    });

    adoptOwnState(new ModState());
}

SeqMod::~SeqMod()
{
    // Nulls the weak references first, so that a registration still waiting in the message queue
    // does nothing.
    masterReference.clear();
    for (auto* p : listenedParams())
        p->removeChangeListener(this);
}

juce::Array<MidiParam*> SeqMod::listenedParams() const
{
    // Only these five settings enter the rebuild of the ring. The length is left out because it
    // changes just the speed of playback and is read anew for each block.
    return { stepsParam.get(), shapeParam.get(), skewParam.get(), destParam.get(), amtParam.get() };
}

// The new settings apply to the values already in the ring. After a change of Steps, whatever
// value lies at a new key's point becomes that key's value.
void SeqMod::changeListenerCallback(juce::ChangeBroadcaster*) { rebuildAutomation(); }

//==== Ring arithmetic ================================================================================
SeqMod::Keys SeqMod::currentKeys() const noexcept
{
    const int steps = static_cast<int>(stepsParam->getParamValue());
    // Both counts are at least 1, since the key arithmetic divides by them and wraps around them.
    return { juce::jmax(1, steps), juce::jmax(1, autoData.size()) };
}

int SeqMod::Keys::keyOf(double position) const noexcept
{
    // With 16 keys, w is 0.0625. Position 0.3 leaves a remainder of 0.05, and (0.3 - 0.05) /
    // 0.0625 gives key 4.
    const double w = 1.0 / numKeys;
    double r = std::fmod(position, w);
    // A remainder of a whole step is a rounding error of the key before.
    if (std::abs(r - w) < 0.00001)
        r = 0.0;
    const double k = std::round((position - r) / w);
    // The fmod comes before the cast so that a far-off position still fits an int. A position that
    // is not finite gives key 0.
    return std::isfinite(k) ? wrap(static_cast<int>(std::fmod(k, numKeys)), numKeys) : 0;
}

int SeqMod::Keys::pointOfKey(int key) const noexcept
{
    const int k = wrap(key, numKeys);
    // Rounds down when the keys do not divide the points evenly: of 12 keys on 128 points, key 5
    // sits at 53.33 and takes point 53. With more keys than points, neighbouring keys share a
    // point.
    return wrap(static_cast<int>(static_cast<double>(k) / numKeys * numPoints), numPoints);
}

int SeqMod::getKeyIndexForPerc(float position) const
{
    const juce::ScopedLock sl(dataLock);
    // The result is the index of the key's point in the ring, not the number of the key: position
    // 0.3 with 16 steps and 128 points gives 32.
    return currentKeys().keyPointOf(static_cast<double>(position));
}

int SeqMod::getNumPoints() const
{
    const juce::ScopedLock sl(dataLock);
    return autoData.size();
}

float SeqMod::getPoint(int index) const
{
    const juce::ScopedLock sl(dataLock);
    // An index outside the ring reads as 0, because juce::Array returns a default value there.
    return autoData[index];
}

//==== Reading ========================================================================================
float SeqMod::valueAtLocked(float position) const noexcept
{
    const int n = autoData.size();
    if (n == 0)
        return 0.0f;
    double x = static_cast<double>(position) * n;
    if (! std::isfinite(x))
        return 0.0f;
    // Using floor wraps negative positions forward too: on 128 points, position -0.25 gives x =
    // -32, which becomes 96.
    if (x < 0.0 || x >= n)
        x -= std::floor(x / n) * n;
    // Wrapping a tiny negative x can round to n itself. The limit then picks the last point with f
    // = 1, which reads the first point's value.
    const auto lower = juce::jlimit(0, n - 1, static_cast<int>(x));
    const auto f = static_cast<float>(x - lower);
    // The last point blends into the first, so the loop closes without a jump of its own.
    const int upper = lower + 1 < n ? lower + 1 : 0;
    const float va = autoData.getUnchecked(lower), vb = autoData.getUnchecked(upper);
    // Keys are stored as given, so a written or loaded value may lie beyond -1..1. The limit is
    // applied here, on reading.
    return juce::jlimit(-1.0f, 1.0f, va + f * (vb - va));
}

float SeqMod::getAutoVal(float position) const
{
    const juce::ScopedLock sl(dataLock);
    return valueAtLocked(position);
}

void SeqMod::getAutoVals(const float* positions, float* dest, int count) const
{
    if (positions == nullptr || dest == nullptr || count <= 0)
        return;
    const juce::ScopedLock sl(dataLock);
    for (int i = 0; i < count; ++i)
        dest[i] = valueAtLocked(positions[i]);
}

float SeqMod::getCurrentPercentage(ModState::Ptr state)
{
    if (state == nullptr)
        return 0.0f;
    const auto cycle = Cycle::read(getSyncParam().getValue() != 0.0f, static_cast<double>(lengthParam->getParamValue()),
                                   ModTransport::current(*sharedData));
    return cycle.at(state->sampleCounter);
}

//==== Writing ========================================================================================
void SeqMod::setAutomationData(float position, float value)
{
    const juce::ScopedLock sl(dataLock);
    writeKeyLocked(position, value);
}

void SeqMod::writeKeyLocked(float position, float value)
{
    // One NaN stored in a key would spread into its segment, so such input is dropped and the ring
    // stays as it was.
    if (! std::isfinite(value) || ! std::isfinite(position))
        return;
    const auto keys = currentKeys();
    const int n = keys.numPoints;
    if (autoData.isEmpty())
        return;
    const int i = keys.keyPointOf(static_cast<double>(position));

    // The index is checked against the ring's present size, and a repeated write to the same point
    // is excluded, so steps below is at least 1 and the division by it holds.
    if (gesturing && lastWrittenPoint >= 0 && lastWrittenPoint < n && lastWrittenPoint != i)
    {
        // Fill the keys skipped since the last write, walking the shorter way round the ring.
        const float s = autoData.getUnchecked(lastWrittenPoint);
        const int d = std::abs(i - lastWrittenPoint);
        // On 128 points, going from 120 to 8 gives d = 112, more than half the ring, and i is the
        // smaller index. Both comparisons are false, so the walk goes forward through 0 and takes
        // 128 - 112 = 16 steps.
        const bool forward = (d <= n / 2) == (i > lastWrittenPoint);
        const int steps = d <= n / 2 ? d : n - d;
        for (int k = 0; k <= steps; ++k)
        {
            const float t = static_cast<float>(k) / static_cast<float>(steps);
            const int point = wrap(lastWrittenPoint + (forward ? k : -k), n);
            if (point == i)
                break;
            // The walk visits points but writes to the key at or before each one, so a key is set
            // several times and keeps the last blend. Going forward from 0 to 24 with 8 points per
            // key, the key at 8 ends with t = 15/24. Both ends of the walk are left alone.
            const int key = keys.keyPointOf(static_cast<double>(point) / n);
            if (key != lastWrittenPoint && key != i)
                autoData.setUnchecked(key, blend(s, value, t));
        }
    }

    // The key must be stored before the rebuild, which derives its neighbours from it.
    autoData.setUnchecked(i, value);
    lastWrittenPoint = i;
    rebuildLocked();
}

void SeqMod::rebuildAutomation()
{
    const juce::ScopedLock sl(dataLock);
    rebuildLocked();
}

void SeqMod::rebuildLocked()
{
    // The settings are read once here, so that a single pass shapes all segments alike even if a
    // parameter moves meanwhile.
    destMode = static_cast<int>(destParam->getParamValue());
    shapeMode = static_cast<int>(shapeParam->getParamValue());
    const auto keys = currentKeys();
    const int n = autoData.size();
    if (n == 0)
        return;

    const float amount = amtParam->getParamValue();
    const float skewPercent = skewParam->getParamValue();
    const float skewNorm = skewParam->getParamValueProp();
    // For skewNorm 0, 0.5 and 1, k is -0.1, 0.5 and 1.1, and the exponent is 0.25, 2.125 and 4.
    // The middle therefore gives a straight line for bezier and quad, but not for exponential.
    const float k = skewNorm * 1.2f - 0.1f;
    const float exponent = skewNorm * 3.75f + 0.25f;
    float* data = autoData.getRawDataPointer();

    for (int j = 0; j < n; ++j)
    {
        const int key = keys.keyOf(static_cast<double>(j) / n);
        const int a = keys.pointOfKey(key), b = keys.pointOfKey(key + 1);
        // Key points are never written here, so each segment depends on keys alone and the ring
        // can be rebuilt in place. The test against b matters when keys fall between points: with
        // 12 keys on 128 points, point 53 still counts as part of key 4, yet it is the point that
        // holds key 5. When a equals b there is no segment to fill.
        if (j == a || j == b || a == b)
            continue;

        const float start = data[a];
        float target = 0.0f;
        switch (destMode)
        {
            case next: target = data[b]; break;
            case prev: target = data[keys.pointOfKey(key - 1)]; break;
            case max: target = 1.0f; break;
            case min: target = -1.0f; break;
            default: target = 0.0f; break;
        }
        // Amt shortens the way to the destination: from 0.2 toward 1 at 50 percent, the target
        // becomes 0.6.
        if (amount != 100.0f)
            target = start + amount / 100.0f * (target - start);

        // The segment that wraps ends at the ring's length.
        const int end = b == 0 ? n : b;
        // With 16 keys on 128 points, the last segment starts at 120 and ends at 128, so point 124
        // has t = 0.5.
        const float t = static_cast<float>(j - a) / static_cast<float>(end - a);
        const float span = target - start;
        float v = 0.0f;
        switch (shapeMode)
        {
            // Skew scales the slope: the factor is 1 at 0 percent, 0 (a flat segment) at -50, 3 at
            // 100 and -1 at -100. A steep segment is cut off by the limit after the switch.
            case linear: v = blend(start, start + (2.0f * skewPercent / 100.0f + 1.0f) * span, t); break;
            case bezier: v = start + bend(t, k) * span; break;
            // Moves from the curve for k to its mirror for 1 - k, which makes an S shape. At t =
            // 0.5 the two average to 0.5 whatever k is.
            case quad: v = start + ((1.0f - t) * bend(t, k) + t * bend(t, 1.0f - k)) * span; break;
            case exponential: v = start + std::pow(juce::jlimit(0.0f, 1.0f, t), exponent) * span; break;
            default: v = 0.0f; break;
        }
        data[j] = std::isfinite(v) ? juce::jlimit(-1.0f, 1.0f, v) : 0.0f;
    }
}

void SeqMod::clearAutomation(float value)
{
    const juce::ScopedLock sl(dataLock);
    // Sets keys and the points between them alike and runs no rebuild. The ring stays flat until
    // the next write or setting change, which may shape it again.
    juce::FloatVectorOperations::fill(autoData.getRawDataPointer(), value, autoData.size());
}

void SeqMod::setGesturing(bool isGesturing)
{
    const juce::ScopedLock sl(dataLock);
    gesturing = isGesturing;
    shownGesturing.store(isGesturing, std::memory_order_relaxed);
    // Forgets the last point when the gesture ends, so that the next one does not fill the ring
    // from where this one stopped.
    if (! isGesturing)
        lastWrittenPoint = -1;
}

void SeqMod::setRecording(MidiParam* param)
{
    wasRecorded = true;
    if (param != nullptr)
    {
        // Recorded keys are offsets from this value, not the parameter's own values. Offsets can
        // be negative, hence the switch to the bipolar range below.
        recordBase = param->getValue();
        getRangeParam().updateValue(1.0f, true, 0.0);
        recordTarget = param;
        // Set last, so that the base and the target are already stored when a block sees the flag.
        recordArmed = true;
        return;
    }

    recordArmed = false;
    recordTarget = nullptr;
    const juce::ScopedLock sl(dataLock);
    lastWrittenPoint = -1;
}

//==== Audio thread ===================================================================================
void SeqMod::processAutomation(ModState::Ptr statePtr)
{
    if (statePtr == nullptr || ! enabled || getType() == NONE)
        return;
    auto& state = *statePtr;

    const int n = juce::jlimit(0, maxBlockSamples, state.numSamples);
    if (state.output.size() < n)
        state.output.resize(n);
    float* out = state.output.getRawDataPointer();

    const auto cycle = Cycle::read(getSyncParam().getValue() != 0.0f, static_cast<double>(lengthParam->getParamValue()),
                                   ModTransport::current(*sharedData));
    const bool bipolar = getRangeParam().getValue() != 0.0f;

    // The one lock of the block, taken only when free; the sequencer keeps its last value meanwhile
    // (the state's phase field holds it).
    const juce::ScopedTryLock tl(dataLock);
    auto shaped = [bipolar](float raw) {
        // The unipolar range maps -1..1 onto 0..1, so a raw -0.5 comes out as 0.25.
        return bipolar ? juce::jlimit(-1.0f, 1.0f, raw) : juce::jlimit(0.0f, 1.0f, (raw + 1.0f) * 0.5f);
    };

    if (! tl.isLocked() || cycle.sync || ! (cycle.samplesPerCycle > 0.0))
    {
        // One position for the whole block.
        const float v = tl.isLocked() ? shaped(valueAtLocked(cycle.at(state.sampleCounter))) : state.phase;
        juce::FloatVectorOperations::fill(out, v, n);
        // The count moves on even when the lock was taken, so free-running playback stays in time
        // and only its value is held. In sync the host's position leads and the count stands
        // still.
        if (! cycle.sync)
            state.sampleCounter += static_cast<juce::uint64>(juce::jmax(0, state.numSamples));
    }
    else
    {
        // The free-running position moves on by one sample's share of the cycle.
        const double length = cycle.samplesPerCycle, perSample = 1.0 / length;
        // The remainder is taken once per block. Inside the loop, adding 1 and subtracting the
        // length at the wrap spares an fmod per sample.
        double at = std::fmod(static_cast<double>(state.sampleCounter), length);
        for (int i = 0; i < state.numSamples; ++i)
        {
            // Samples beyond the output's slots all go to the last one, which therefore ends with
            // the block's final value.
            out[juce::jmin(i, n - 1)] = shaped(valueAtLocked(static_cast<float>(at * perSample)));
            if ((at += 1.0) >= length)
                at -= length;
        }
        state.sampleCounter += static_cast<juce::uint64>(state.numSamples);
    }
    // This is the value repeated when the lock is busy. A block without samples has no last slot
    // to read, so the old value stays.
    if (state.numSamples > 0)
        state.phase = out[n - 1];

    // The count has already moved on, so when running freely this is the position just after the
    // block. Recording writes its key there.
    state.position = cycle.at(state.sampleCounter);
    if (state.isMonitored)
        shownPosition.store(state.position, std::memory_order_relaxed);
    updateQueue(statePtr);

    // Recording writes to the ring and so needs the lock; a block that did not get it records
    // nothing. As the output is already filled, a new key is heard from the next block on.
    if (tl.isLocked())
        recordBlock(state);
}

void SeqMod::recordBlock(ModState& state)
{
    auto* target = recordTarget.load();
    if (! recordArmed.load() || target == nullptr)
        return;

    auto* pvo = target->getParam();
    if (! target->isGesturing())
    {
        // Between gestures the parameter is held at its base, so that each new gesture is measured
        // from the same value.
        target->setValue(recordBase.load());
        if (pvo != nullptr)
            pvo->recordingMark = false;
        return;
    }

    // With a base of 0.4, a parameter moved to 0.7 writes 0.3 into the key.
    const float delta = target->getValue() - recordBase.load();
    writeKeyLocked(state.position, delta);
    if (pvo != nullptr)
        pvo->recordingMark = true;
    if (state.numSamples == 0)
        writeKeyLocked(state.position + 1.0f / static_cast<float>(currentKeys().numKeys), delta);
}

//==== Scenes =========================================================================================
juce::String SeqMod::getAutoDataText() const
{
    juce::Array<float> copy;
    {
        // Only the copy is made under the lock. Formatting the text takes longer and would make
        // the audio thread hold its value for more blocks.
        const juce::ScopedLock sl(dataLock);
        copy = autoData;
    }
    juce::StringArray tokens;
    tokens.ensureStorageAllocated(copy.size());
    // A negative zero compares equal to 0 and is replaced, so its sign does not reach the text.
    for (auto v : copy)
        tokens.add(juce::String(v == 0.0f ? 0.0f : v, 4));
    return tokens.joinIntoString(" ");
}

void SeqMod::saveScene(juce::ValueTree node)
{
    for (auto* p : { stepsParam.get(), shapeParam.get(), skewParam.get(), destParam.get(), amtParam.get(),
                     lengthParam.get(), &getRangeParam(), &getSyncParam() })
        p->saveScene(node);
    node.setProperty(autoDataId, getAutoDataText(), nullptr);
}

void SeqMod::loadScene(juce::ValueTree node)
{
    AutoMod::loadScene(node);
    // A load thread that has been told to stop leaves here, before the sequence's own settings and
    // the ring are touched.
    if (juce::Thread::currentThreadShouldExit())
        return;

    for (auto* p : { stepsParam.get(), shapeParam.get(), skewParam.get(), destParam.get(), amtParam.get(),
                     &getRangeParam(), &getSyncParam() })
        p->loadScene(node);

    // Older records keep the length's scene under "Len".
    static const juce::Identifier lengthId { "Length" }, oldLengthId { "Len" };
    if (! node.getChildWithName(lengthId).isValid())
        if (const auto old = node.getChildWithName(oldLengthId); old.isValid())
        {
            // A ValueTree's type is fixed at creation, so the old record is copied into a new
            // child of the right name. The caller's tree shares its data with node and keeps that
            // child, so loading it again skips this step.
            juce::ValueTree copy(lengthId);
            copy.copyPropertiesAndChildrenFrom(old, nullptr);
            node.appendChild(copy, nullptr);
        }
    lengthParam->loadScene(node);

    // A stored ring of no points (an empty array, or text of blanks only) becomes one point at 0, so that
    // the ring arithmetic always has a point to stand on.
    juce::Array<float> points;
    const auto& stored = node[autoDataId];
    // A missing property or an empty text counts as no stored ring: the present ring keeps its
    // size and goes to 0. Otherwise the ring takes its size from the number of stored values.
    const bool hasPoints = stored.isArray() || stored.toString().isNotEmpty();
    if (const auto* values = stored.getArray())
        for (const auto& v : *values)
            points.add(static_cast<float>(v));
    else if (hasPoints)
        for (const auto& token : juce::StringArray::fromTokens(stored.toString(), " \t\r\n", ""))
            points.add(token.getFloatValue());
    for (auto& p : points)
        if (! std::isfinite(p))
            p = 0.0f;

    {
        // The values were parsed beforehand, so the lock covers little more than a swap. The old
        // storage moves into points and is freed after the lock is released.
        const juce::ScopedLock sl(dataLock);
        if (! hasPoints)
            juce::FloatVectorOperations::clear(autoData.getRawDataPointer(), autoData.size());
        else
            autoData.swapWith(points);
        if (autoData.isEmpty())
            autoData.add(0.0f);
        // The index may not fit the new ring, and a fill must not start from a point of the old
        // one.
        lastWrittenPoint = -1;
    }
    // Runs after the parameters are loaded, so the points between keys follow the loaded settings
    // and not the stored text.
    rebuildAutomation();
}

juce::Component* SeqMod::getEditor() { return ViewMakers<ModSourceViews::Editor>::make(*this); }
