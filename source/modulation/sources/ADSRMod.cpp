/*
 * Renders an attack, decay, sustain and release envelope, both as a modulation signal and as a
 * gain on audio. syncParams turns the parameters into plain atomic fields, currentShape copies
 * those into a Shape, and Shape::curve gives the value at a time within a stage. Each ModState
 * carries its own stage, its position in milliseconds since that stage began, and the level its
 * release falls from. processAutomation opens and closes a gate from the input level and renders a
 * block; getValueAfter and applyToBlock move the current state through advance instead. Code that
 * changes a stage must read the old value first, because the value depends on the stage, and then
 * publish the state for display.
 */
#include "modulation/sources/ADSRMod.h"

#include "modulation/sources/ModSourceViews.h"

#include "modulation/sources/ModTransport.h"

#include <cmath>

namespace
{
// The lower limit also keeps the divisions by a stage time in Shape::curve away from zero.
constexpr float shortestMs = 0.1f, longestMs = 10000.0f;
// A stage ends on the sample whose step reaches its length; a twentieth of a sample absorbs the rounding
// of positions carried from block to block, so that 100 ms at 88200 Hz end on sample 8820, not 8821.
constexpr double stageTolerance = 0.05;

// A quadratic Bezier from 0 to 1 with its middle control point at k: 0.5 is a straight line.
float shape(float t, float k) noexcept
{
    // A time past the end of a stage holds the end value, so callers need not limit it themselves.
    t = juce::jlimit(0.0f, 1.0f, t);
    // With k = 0.7 the halfway value is 0.25 + 1.4 * 0.25 = 0.6, with k = 0.3 it is 0.4. The curve
    // never falls while k stays within 0 to 1, and timeFromLevel depends on that.
    return t * t + 2.0f * k * (t - t * t);
}

std::unique_ptr<MidiParam> makeParam(const juce::String& name, const juce::String& units, float min, float max)
{
    auto p = std::make_unique<MidiParam>(name, juce::NormalisableRange<float>(0.0f, 1.0f, 0.0f, 1.0f));
    p->setRange(min, max);
    p->setMaxRange(min, max);
    p->setUnits(units);
    return p;
}

// The current value of a state: the one at the end of its block, or its last output.
void setLastOutput(AutoMod::ModState& state, float v)
{
    // An empty output gets its first element here; when numSamples does not fit the output, the
    // last element stands for the current value.
    if (state.output.isEmpty())
        state.output.add(v);
    else if (state.numSamples > 0 && state.numSamples <= state.output.size())
        state.output.setUnchecked(state.numSamples - 1, v);
    else
        state.output.setUnchecked(state.output.size() - 1, v);
}
} // namespace

//==== Construction ===================================================================================
ADSRMod::ADSRMod()
{
    setType(ADSR);

    attackParam = makeParam("Attack", "ms", 0.1f, 6000.0f);
    decayParam = makeParam("Decay", "ms", 0.1f, 5000.0f);
    sustainParam = makeParam("Sustain", "%", 0.0f, 100.0f);
    releaseParam = makeParam("Release", "ms", 1.0f, 5000.0f);
    attackSlopeParam = makeParam("Attack Slope", "%", -100.0f, 100.0f);
    decaySlopeParam = makeParam("Decay Slope", "%", -100.0f, 100.0f);
    releaseSlopeParam = makeParam("Release Slope", "%", -100.0f, 100.0f);

    for (auto* p : { attackParam.get(), decayParam.get(), releaseParam.get() })
        p->setSkewFactor(0.3);

    const std::pair<MidiParam*, float> normalisedDefaults[] = {
        { attackParam.get(), 0.05f },      { decayParam.get(), 0.1f },       { sustainParam.get(), 0.5f },
        { releaseParam.get(), 0.3f },      { attackSlopeParam.get(), 0.3f }, { decaySlopeParam.get(), 0.7f },
        { releaseSlopeParam.get(), 0.7f },
    };
    for (auto [p, d] : normalisedDefaults)
        p->setDefaultValue(d, true);

    // The starting values are set apart from the defaults: the slopes start at 0.5, a straight
    // line, while their defaults are 0.3 and 0.7.
    attackParam->updateValue(0.3f, false, 0.0);
    decayParam->updateValue(0.3f, false, 0.0);
    sustainParam->setParamValue(50.0f);
    releaseParam->setParamValue(500.0f);
    for (auto* p : { attackSlopeParam.get(), decaySlopeParam.get(), releaseSlopeParam.get() })
        p->updateValue(0.5f, false, 0.0);

    // Broadcasters take listeners on the message thread only; the source may be built on the load thread.
    juce::WeakReference<ADSRMod> weak(this);
    // The source may be gone by the time the message thread runs this, hence the weak reference.
    juce::MessageManager::callAsync([weak] {
        if (auto* self = weak.get())
            for (auto* p : self->allParams())
                p->addChangeListener(self);
    });

    adoptOwnState(new ModState());
    // No listener is attached yet, so the changes made above have not reached the fields; this
    // copies them over.
    syncParams();
}

ADSRMod::~ADSRMod()
{
    // Cleared first, so that a listener registration still waiting in the message queue finds null
    // and not a source that is being destroyed.
    masterReference.clear();
    for (auto* p : allParams())
        p->removeChangeListener(this);
}

juce::Array<MidiParam*> ADSRMod::allParams() const
{
    return { attackParam.get(),      decayParam.get(),      sustainParam.get(),     releaseParam.get(),
             attackSlopeParam.get(), decaySlopeParam.get(), releaseSlopeParam.get() };
}

void ADSRMod::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // Until a sample rate is known, changes are dropped here; setSampleRate reads all the
    // parameters again when it sets one.
    if (sampleRate.load() == 0.0f)
        return;
    syncParams();
    sendChangeMessage();
}

//==== Parameters to fields ===========================================================================
void ADSRMod::setSampleRate(int rate)
{
    if (rate < 1)
        return;
    sampleRate = static_cast<float>(rate);
    syncParams();
}

// The units decide how the value is read: 0.25 "meas" at 2000 ms per measure gives 500 ms. Other
// units, or a result that is not finite, keep the previous time.
float ADSRMod::timeFromParam(const MidiParam& p, float previous) const
{
    const auto units = p.getUnits();
    float ms = previous;
    if (units == "ms")
        ms = p.getParamValue();
    else if (units == "meas")
        ms = static_cast<float>(static_cast<double>(p.getParamValue())
                                * ModTransport::current(*sharedData).msPerMeasure());
    return std::isfinite(ms) ? juce::jlimit(shortestMs, longestMs, ms) : previous;
}

// Runs on each parameter change and also at the start of each processed block, so a time given in
// measures is worked out afresh from the transport even when no parameter has moved.
void ADSRMod::syncParams()
{
    attackMs = timeFromParam(*attackParam, attackMs.load());
    decayMs = timeFromParam(*decayParam, decayMs.load());
    releaseMs = timeFromParam(*releaseParam, releaseMs.load());

    const auto units = sustainParam->getUnits();
    const float v = sustainParam->getParamValue();
    float level = v;
    // -6 dB gives about 0.5, and -100 dB or less counts as silence. A value with neither unit is
    // taken as the level itself.
    if (units == "dB")
        level = v <= -100.0f ? 0.0f : std::pow(10.0f, v / 20.0f);
    else if (units == "%")
        level = v / 100.0f;
    // jlimit lets a NaN through, so it has to be stopped before setSustain.
    if (std::isfinite(level))
        setSustain(level);
}

// These three write the working field and not the parameter, so the next syncParams replaces the
// time with the parameter's own if that is in ms or measures.
void ADSRMod::setAttack(float ms) { attackMs = juce::jlimit(shortestMs, longestMs, ms); }
void ADSRMod::setDecay(float ms) { decayMs = juce::jlimit(shortestMs, longestMs, ms); }
void ADSRMod::setRelease(float ms) { releaseMs = juce::jlimit(shortestMs, longestMs, ms); }

void ADSRMod::setDecaySustainEnabled(bool on)
{
    // The exchange returns the old setting, so listeners hear about a real change only.
    if (decaySustainOn.exchange(on) != on)
        sendChangeMessage();
}

void ADSRMod::setSustain(float level)
{
    const float clamped = juce::jlimit(0.0f, 1.0f, level);
    if (clamped != sustainLevel.load())
        sustainLevel = clamped;
}

//==== Curve ==========================================================================================
ADSRMod::Shape ADSRMod::currentShape() const noexcept
{
    // Taken once per block or call, so that all its samples use the same numbers. The values are
    // listed in the order of Shape's members and must stay in step with them. Each is loaded
    // separately, so a change made meanwhile may be only partly included.
    return { attackMs.load(),
             decayMs.load(),
             releaseMs.load(),
             sustainLevel.load(),
             attackSlopeParam->getParamValueProp(),
             decaySlopeParam->getParamValueProp(),
             releaseSlopeParam->getParamValueProp(),
             decaySustainOn.load() };
}

float ADSRMod::Shape::curve(int stage, float ms, float releaseLevel) const noexcept
{
    switch (stage)
    {
        case attack: return shape(ms / attackMs, 1.0f - attackSlope);
        case decay: return sustainValue + (1.0f - sustainValue) * (1.0f - shape(ms / decayMs, decaySlope));
        case sustain: return sustainValue;
        case release: return releaseLevel * (1.0f - shape(ms / releaseMs, releaseSlope));
        default: return 0.0f;
    }
}

// Sustain and idle have no length of their own; the 0 returned for them is not an end time.
double ADSRMod::Shape::length(int stage) const noexcept
{
    switch (stage)
    {
        case attack: return static_cast<double>(attackMs);
        case decay: return static_cast<double>(decayMs);
        case release: return static_cast<double>(releaseMs);
        default: return 0.0;
    }
}

float ADSRMod::getEnvelopeAtTime(EnvPhase stage, float ms) const
{
    const auto state = getCurrentState();
    return currentShape().curve(stage, ms, state != nullptr ? state->releaseLevel : 0.0f);
}

float ADSRMod::getEnvelopeAtTime(ModState::Ptr state) const
{
    return state != nullptr ? currentShape().curve(state->stage, state->position, state->releaseLevel) : 0.0f;
}

// Computed from stage and position, not read from the output buffer. A state that is not playing
// counts as 0 whatever its stage.
float ADSRMod::valueNow(const ModState& state, const Shape& s) noexcept
{
    return state.playing ? s.curve(state.stage, state.position, state.releaseLevel) : 0.0f;
}

float ADSRMod::calculatePhaseTimeFromEnv(ModState::Ptr state) const
{
    if (state == nullptr)
        state = getCurrentState();
    if (state == nullptr)
        return 0.0f;
    const auto s = currentShape();
    return timeFromLevel(state->stage, state->releaseLevel, valueNow(*state, s), s);
}

// The inverse of Shape::curve for the attack and the release; other stages give 0. On a straight
// 100 ms attack, a level of 0.5 gives 50 ms.
float ADSRMod::timeFromLevel(int stage, float releaseLevel, float y, const Shape& s) noexcept
{
    const bool rising = stage == attack;
    if (! rising && stage != release)
        return 0.0f;

    const float length = rising ? s.attackMs : s.releaseMs;
    // Levels at or very near either end skip the search. The release start is judged relative to
    // releaseLevel, so a release from 0 also gives time 0.
    if (rising ? y <= 0.001f : y >= 0.9999f * releaseLevel)
        return 0.0f;
    if (rising ? y >= 0.9999f : y <= 0.001f)
        return length;

    // The curves are monotonic: halve the interval twelve times, then interpolate within what is left.
    auto at = [&](float ms) { return s.curve(stage, ms, releaseLevel); };
    // Twelve halvings leave 1/4096 of the stage, about 1.5 ms of a 6000 ms attack, for the
    // interpolation to refine.
    float lo = 0.0f, hi = length;
    for (int i = 0; i < 12; ++i)
    {
        const float mid = (lo + hi) * 0.5f;
        if (rising ? at(mid) > y : at(mid) < y)
            hi = mid;
        else
            lo = mid;
    }
    const float a = at(lo), b = at(hi);
    // Where the curve is flat between the two ends, dividing by their difference would fail, so
    // the lower time is used.
    const bool bracketed = rising ? b > a : b < a;
    return bracketed ? lo + (y - a) / (b - a) * (hi - lo) : lo;
}

//==== Starting and stopping ==========================================================================
void ADSRMod::trigger(bool hardRestart) { startPlaying(hardRestart, getCurrentState()); }

void ADSRMod::trigger(ModState::Ptr state, bool hardRestart) { AutoMod::trigger(state, hardRestart); }

void ADSRMod::startPlaying(bool hardRestart, ModState::Ptr state)
{
    if (state == nullptr)
        state = getCurrentState();
    if (state == nullptr)
        return;

    // The level has to be read before the stage changes, or it would be taken from the attack
    // curve.
    const auto s = currentShape();
    const float from = valueNow(*state, s);
    state->stage = attack;
    state->playing = true;
    if (hardRestart)
    {
        state->workA = 0;
        state->sampleCounter = 0;
        state->position = 0.0f;
        setLastOutput(*state, 0.0f);
    }
    else
    {
        // A soft restart joins the attack at the time where it has the present level, so the value
        // does not jump: from 0.5 on a straight 100 ms attack it starts at 50 ms and peaks 50 ms
        // later.
        state->position = timeFromLevel(attack, state->releaseLevel, from, s);
    }
    publish(*state);
}

void ADSRMod::stopPlaying(bool withRelease)
{
    auto state = getCurrentState();
    if (state == nullptr)
        return;

    if (! withRelease)
    {
        setLastOutput(*state, 0.0f);
        state->position = 0.0f;
        state->stage = idle;
        state->playing = false;
        publish(*state);
        return;
    }

    // A second stop during the release is ignored; otherwise the fall would start over from the
    // lower level with its full length.
    if (state->stage == release)
        return;
    const auto s = currentShape();
    // Read while the old stage is still set. The level asked for below is the starting level
    // itself, so the position comes out as 0.
    state->releaseLevel = valueNow(*state, s);
    state->stage = release;
    state->position = timeFromLevel(release, state->releaseLevel, state->releaseLevel, s);
    publish(*state);
}

void ADSRMod::reset()
{
    if (auto state = getCurrentState())
    {
        state->stage = idle;
        state->playing = false;
        state->position = 0.0f;
        setLastOutput(*state, 0.0f);
        publish(*state);
    }
    sendChangeMessage();
}

bool ADSRMod::isPlaying() const
{
    const auto state = getCurrentState();
    return state != nullptr && state->playing;
}

bool ADSRMod::isInRelease() const
{
    const auto state = getCurrentState();
    return state != nullptr && state->stage == release;
}

float ADSRMod::getCurrentEnvelopValue() const
{
    const auto state = getCurrentState();
    return state != nullptr ? juce::jlimit(0.0f, 1.0f, state->getLastOutput()) : 0.0f;
}

//==== Audio thread ===================================================================================
void ADSRMod::stepOneSample(ModState& state, double& pos, const Shape& s, double msPerSample) noexcept
{
    // An idle state does not move; it only has its playing flag cleared.
    if (state.stage == idle)
    {
        state.playing = false;
        return;
    }

    pos += msPerSample;
    const double length = s.length(state.stage);
    if (state.stage == sustain || pos + msPerSample * stageTolerance < length)
        return;

    if (state.stage == release)
    {
        state.stage = idle;
        state.playing = false;
        pos = 0.0;
        return;
    }
    // The overshoot carries into the next stage: with 1 ms steps, a 2.5 ms attack ends at 3 ms and
    // the next stage begins at 0.5 ms. The tolerance can end a stage just before its length, which
    // would give a negative position, hence the lower bound of 0. At most one stage ends per
    // sample.
    pos = juce::jmax(0.0, pos - length);
    state.stage = state.stage == attack ? s.afterAttack() : sustain;
}

// Starts from zero even when a release is still sounding, unlike a soft restart through
// startPlaying.
void ADSRMod::openGate(ModState& state)
{
    state.stage = attack;
    state.playing = true;
    state.position = 0.0f;
    setLastOutput(state, 0.0f);
    // A monitored state becomes the current one at the end of the block (updateQueue).
}

// The gate is decided once per block, from the state's input level, so it opens and closes at
// block starts. A level equal to the threshold changes nothing. A state started by trigger goes
// into release at its next block if its input level is below the threshold.
void ADSRMod::processAutomation(ModState::Ptr statePtr)
{
    if (statePtr == nullptr || ! enabled || getType() == NONE)
        return;
    auto& state = *statePtr;

    syncParams();
    lastInputLevel = state.inputLevel;
    const float level = state.inputLevel, threshold = triggerLevel.load();

    // A release counts as a closed gate, so a level above the threshold during it starts a new
    // attack.
    const bool gateOpen = state.playing && state.stage != idle && state.stage != release;
    if (! gateOpen && level > threshold)
        openGate(state);
    else if (gateOpen && level < threshold)
    {
        // Must come before the stage change, since the level is that of the stage being left.
        state.releaseLevel = valueNow(state, currentShape());
        state.stage = release;
        state.position = 0.0f;
    }

    if (state.playing)
    {
        // The output is capped at maxBlockSamples, but the loop still steps through every sample
        // so that time stays right. Samples past the cap overwrite the last slot: with 4 slots and
        // 6 samples, slot 3 ends up holding the sixth value.
        const int n = juce::jlimit(0, maxBlockSamples, state.numSamples);
        if (state.output.size() < n)
            state.output.resize(n);

        // Sources in a list run at the published internal rate; an envelope without one keeps its own.
        const float published = sharedData->getInternalSampleRate();
        const double rate = static_cast<double>(published > 0.0f ? published : sampleRate.load());
        const double msPerSample = 1000.0 / rate;
        const auto s = currentShape();
        float* out = state.output.getRawDataPointer();
        // Kept in double across the block, so rounding to float happens once at its end and not on
        // every step.
        double pos = static_cast<double>(state.position);
        for (int i = 0; i < state.numSamples; ++i)
        {
            stepOneSample(state, pos, s, msPerSample);
            const float ms = static_cast<float>(pos);
            out[juce::jmin(i, n - 1)] = state.playing ? s.curve(state.stage, ms, state.releaseLevel) : 0.0f;
        }
        state.position = static_cast<float>(pos);
    }

    // stopPlaying with release on a state that was not playing leaves it in the release stage; it
    // returns to idle here.
    if (! state.playing && state.stage != idle)
        state.stage = idle;
    publish(state);
    updateQueue(statePtr);
}

// Moves a state by any length of time, where stepOneSample moves by one sample. Attack is checked
// before decay, so one long step can cross both: with a 10 ms attack and a 20 ms decay, 35 ms from
// the start lands 5 ms into the sustain. The release is never entered from here, only finished.
float ADSRMod::advance(ModState& state, const Shape& s, double ms) noexcept
{
    if (state.stage == idle)
        return 0.0f;

    double pos = static_cast<double>(state.position) + ms;
    for (const int stage : { attack, decay })
        if (state.stage == stage && pos >= s.length(stage))
        {
            pos -= s.length(stage);
            state.stage = stage == attack ? s.afterAttack() : sustain;
        }
    if (state.stage == release && pos >= s.length(release))
    {
        state.stage = idle;
        state.playing = false;
        pos = 0.0;
    }
    state.position = static_cast<float>(pos);

    const float v = s.curve(state.stage, state.position, state.releaseLevel);
    // Stored so that publish and the idle test in applyToBlock see this value.
    setLastOutput(state, v);
    return v;
}

void ADSRMod::publish(const ModState& state) noexcept
{
    // The three stores are separate and relaxed, so a reader may briefly pair a new stage with an
    // old position.
    shownStage.store(state.stage, std::memory_order_relaxed);
    shownStageMs.store(state.position, std::memory_order_relaxed);
    shownValue.store(juce::jlimit(0.0f, 1.0f, state.getLastOutput()), std::memory_order_relaxed);
}

// Moves the envelope on and is not a preview: 480 samples at 48000 Hz advance it by 10 ms on each
// call.
float ADSRMod::getValueAfter(int samples)
{
    const auto state = getCurrentState();
    if (state == nullptr || state->stage == idle)
        return 0.0f;
    const float v = advance(*state, currentShape(), samples * 1000.0 / static_cast<double>(sampleRate.load()));
    publish(*state);
    updateQueue(state);
    return v;
}

void ADSRMod::applyToBlock(juce::AudioBuffer<float>& buffer)
{
    syncParams();
    const auto state = getCurrentState();
    // Being idle is not enough for this shortcut; the last output must have reached zero as well.
    if (state == nullptr || (state->getLastOutput() == 0.0f && state->stage == idle))
    {
        buffer.clear();
        outputLevel = 0.0f;
        return;
    }

    const int channels = buffer.getNumChannels(), numSamples = buffer.getNumSamples();
    const auto s = currentShape();
    const double msPerSample = 1000.0 / static_cast<double>(sampleRate.load());
    for (int i = 0; i < numSamples; ++i)
    {
        // Called once per sample, outside the channel loop, because each call moves the state; all
        // channels share the gain.
        const float g = advance(*state, s, msPerSample);
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer(ch)[i] *= g;
    }
    publish(*state);
    updateQueue(state);

    // A missing channel counts as silence, so a mono buffer with an RMS of 0.4 reports 0.2.
    auto rms = [&](int ch) { return ch < channels ? buffer.getRMSLevel(ch, 0, numSamples) : 0.0f; };
    outputLevel = 0.5f * rms(0) + 0.5f * rms(1);
}

//==== Scenes =========================================================================================
void ADSRMod::saveScene(juce::ValueTree node)
{
    for (auto* p :
         { attackParam.get(), decayParam.get(), sustainParam.get(), releaseParam.get(), attackSlopeParam.get(),
           decaySlopeParam.get(), releaseSlopeParam.get(), &getRangeParam(), &getSyncParam() })
        p->saveScene(node);
    node.setProperty(triggerLevelId, triggerLevel.load(), nullptr);
    node.setProperty(decaySustainId, decaySustainOn.load(), nullptr);
}

void ADSRMod::loadScene(juce::ValueTree node)
{
    AutoMod::loadScene(node);
    for (auto* p :
         { attackParam.get(), decayParam.get(), releaseParam.get(), attackSlopeParam.get(), decaySlopeParam.get(),
           releaseSlopeParam.get(), &getRangeParam(), &getSyncParam(), sustainParam.get() })
        p->loadScene(node);

    // Older records stored the sustain in decibels; it is a percentage now.
    sustainParam->setUnits("%");
    sustainParam->setMaxRange(0.0f, 100.0f);
    sustainParam->setRange(0.0f, 100.0f);

    if (node.hasProperty(triggerLevelId))
    {
        // A NaN threshold would fail both comparisons in processAutomation, and the gate would
        // never move again.
        const float t = static_cast<float>(node[triggerLevelId]);
        if (std::isfinite(t))
            triggerLevel = t;
    }
    // Scenes from before the switch existed had decay and sustain.
    setDecaySustainEnabled(! node.hasProperty(decaySustainId) || static_cast<bool>(node[decaySustainId]));
    // Brings the loaded values into the fields at once, without waiting for a change callback,
    // which does nothing while no sample rate is set.
    syncParams();
}

juce::Component* ADSRMod::getEditor() { return ViewMakers<ModSourceViews::Editor>::make(*this); }
