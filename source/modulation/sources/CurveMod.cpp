/*
 * Turns a drawn curve into a control signal. For each block, processAutomation takes one timing
 * snapshot from readTiming, then either loops the curve, on the song position or the state's own
 * sample counter, or steps a one-shot run through idle, running and finished. Progress is kept in
 * the ModState passed in, so several states can run through one source, while the parameters, the
 * curve and a few atomics are common to them. percentage translates a state's progress into a
 * place in the curve, for rendering loops and for display.
 */
#include "modulation/sources/CurveMod.h"

#include "modulation/sources/ModSourceViews.h"

#include "modulation/sources/ModBlock.h"

#include <cmath>

namespace
{
juce::Path loopModeIcon()
{
    juce::Path p;
    p.addEllipse(0.0f, 4.0f, 8.0f, 8.0f);
    p.startNewSubPath(11.0f, 8.0f);
    p.lineTo(18.0f, 8.0f);
    p.startNewSubPath(14.0f, 4.0f);
    p.lineTo(19.0f, 8.0f);
    p.startNewSubPath(14.0f, 12.0f);
    p.lineTo(19.0f, 8.0f);
    return p;
}

// A circle with an arrow head on each side, until the style sheet supplies its loop icon.
juce::Path loopOnIcon()
{
    juce::Path p;
    p.addEllipse(2.0f, 2.0f, 16.0f, 16.0f);
    p.addTriangle(10.0f, 0.0f, 14.0f, 2.0f, 10.0f, 4.0f);
    p.addTriangle(10.0f, 16.0f, 6.0f, 18.0f, 10.0f, 20.0f);
    return p;
}
} // namespace

CurveMod::CurveMod()
{
    setType(CURVE);

    length = ModBlock::newParam("Length");
    length->setBeatQuant(BeatQuantizations::straight);
    length->setUnits("");
    length->setRange(0.125f, 8.0f);
    length->setMaxRange(0.125f, 8.0f);
    // One bar sits at mid-travel because it is the geometric centre of the range: three halvings
    // lead down to 1/8 and three doublings up to 8, which matches the seven labels.
    length->setSkewFactorFromMidPoint(1.0);
    length->setParamValue(1.0f);
    length->setDefaultValue(1.0f, false);
    length->setValueLabels({ "1/8", "1/4", "1/2", "1", "2", "4", "8" }, true);
    length->setDisplayFormat("1/");

    auto* loop = getLoopModeParam().getParam();
    loop->setIconPath(loopModeIcon());
    loop->setOnIconPath(loopOnIcon());
    loop->setColor(juce::Colour(154, 205, 50), true);

    for (auto* p : { length.get(), &getLoopModeParam(), &getSyncParam(), &getRangeParam() })
        p->addChangeListener(this);
    curve.addChangeListener(this);

    adoptOwnState(new ModState());
}

CurveMod::~CurveMod()
{
    curve.removeChangeListener(this);
    for (auto* p : { length.get(), &getLoopModeParam(), &getSyncParam(), &getRangeParam() })
        p->removeChangeListener(this);
}

// Passes on a change of the curve or a watched parameter as the source's own, so a listener can
// register with the source alone.
void CurveMod::changeListenerCallback(juce::ChangeBroadcaster*) { sendChangeMessage(); }

bool CurveMod::isLooping() { return getLoopModeParam().getValue() > 0.5f; }

CurveMod::Timing CurveMod::readTiming()
{
    Timing t;
    t.transport = ModTransport::current(*sharedData);
    t.synced = ModBlock::isOn(getSyncParam());
    t.looping = isLooping();
    // The floor of 1/64 bar keeps the divisions by the length in percentage away from zero.
    t.lengthBars = juce::jmax((double) shortestLength, (double) length->getParamValue());
    if (! std::isfinite(t.lengthBars))
        t.lengthBars = 1.0;

    const int b = t.transport.beatsPerMeasure;
    // At 120 BPM a beat is 500 ms, so one bar of 4 beats gives 2000 ms; a missing metre counts as
    // 4 beats here.
    const double beatMs = 60000.0 / t.transport.tempoOr120();
    t.oneShotMs = (b < 1 ? 4.0 : (double) b) * t.lengthBars * beatMs;

    const double r = (double) t.transport.sampleRate;
    // At 48000 Hz, 120 BPM and 4 beats, one bar is 24000 * 4 = 96000 samples. Without a sample
    // rate the period stays 0, which percentage answers with place 0.
    if (r > 0.0)
        t.loopSamples = r / (t.transport.tempoOr120() / 60.0) * (double) b * t.lengthBars;
    return t;
}

float CurveMod::percentage(const ModState& state, const Timing& timing)
{
    if (timing.synced)
    {
        // A pass lasts its length times four quarter notes, whatever the time signature.
        const double q = timing.transport.ppqOrZero() / 4.0;
        // Position 10 gives 2.5, and with a length of 2 the remainder 0.5 gives 0.25. fmod keeps
        // the sign of its dividend, so a position of -1 with a length of 1 gives -0.25 and is
        // moved up to 0.75.
        const double p = std::fmod(q, timing.lengthBars) / timing.lengthBars;
        return std::isfinite(p) ? (float) (p < 0.0 ? p + 1.0 : p) : 0.0f;
    }

    if (timing.looping)
    {
        // Written as a negated comparison so that a NaN period is caught along with zero.
        if (! (timing.loopSamples > 0.0))
            return 0.0f;
        return (float) (std::fmod((double) state.sampleCounter, timing.loopSamples) / timing.loopSamples);
    }

    if (! (timing.oneShotMs > 0.0))
        return 0.0f;
    return juce::jlimit(0.0f, 1.0f, (float) ((double) state.position / timing.oneShotMs));
}

float CurveMod::getCurrentPercentage(ModState::Ptr state)
{
    return state != nullptr ? percentage(*state, readTiming()) : 0.0f;
}

void CurveMod::trigger(bool)
{
    // Restarts a one-shot run of the current state; looping curves follow their clock instead.
    auto state = getCurrentState();
    if (state == nullptr || isLooping())
        return;
    state->position = 0.0f;
    state->stage = running;
    state->playing = true;
}

void CurveMod::trigger(ModState::Ptr state, bool hardRestart)
{
    if (state != nullptr)
        AutoMod::trigger(state, hardRestart); // makes it current, then restarts it
}

//==== Audio thread ===================================================================================

void CurveMod::publishPlayPosition(const ModState& state, const Timing& timing)
{
    // One source serves several states but has one display position, so unmonitored states must
    // not overwrite it.
    if (state.isMonitored)
        playPosition.store(percentage(state, timing), std::memory_order_relaxed);
}

void CurveMod::processAutomation(ModState::Ptr statePtr)
{
    if (statePtr == nullptr || ! enabled || getType() == NONE)
        return;
    auto& state = *statePtr;

    lastInputLevel.store(state.inputLevel, std::memory_order_relaxed);
    const auto timing = readTiming();
    const float rate = timing.transport.sampleRate;
    const double msPerSample = 1000.0 / (rate > 0.0f ? (double) rate : 44100.0);
    const bool bipolar = getRangeParam().getValue() > 0.5f;
    const auto map = [bipolar](float v) { return bipolar ? 2.0f * v - 1.0f : v; };
    const bool above = state.inputLevel > getTriggerLevel();

    // One try-lock for the block: while an editor holds the nodes, the curve's last value is held.
    Curve::BlockReader reader(curve);

    if (timing.looping)
    {
        const int slots = ModBlock::prepareOutput(state);
        float* out = state.output.getRawDataPointer();
        const bool freeRunning = getSyncParam().getValue() != 1.0f;
        if (timing.synced || ! (timing.loopSamples > 0.0))
        {
            // The song position (or a rate of 0) gives one place for the whole block.
            const float v = map(reader.valueAt(percentage(state, timing)));
            juce::FloatVectorOperations::fill(out, v, slots);
            if (freeRunning)
                state.sampleCounter += (juce::uint64) juce::jmax(0, state.numSamples);
        }
        else
        {
            // The sample clock's place in the period, stepped instead of divided per sample.
            const double period = timing.loopSamples;
            // The division for the start place happens once per block; after that, one subtraction
            // per wrap is enough as long as the period is at least one sample.
            double place = std::fmod((double) state.sampleCounter, period);
            for (int i = 0; i < state.numSamples; ++i)
            {
                out[ModBlock::slot(i, slots)] = map(reader.valueAt((float) (place / period)));
                place += 1.0;
                if (place >= period)
                    place -= period;
            }
            // Advancing the counter before percentage runs makes the stored position the place
            // where the next block begins. The clamp keeps a negative length from becoming a huge
            // unsigned step.
            state.sampleCounter += (juce::uint64) juce::jmax(0, state.numSamples);
        }
        // A looping state's position is already its percentage, so it is published as it stands.
        state.position = percentage(state, timing);
        if (state.isMonitored)
            playPosition.store(state.position, std::memory_order_relaxed);
        updateQueue(statePtr);
        return;
    }

    // Only an idle state can start here, so a level that stays above the threshold gives one run,
    // not one per block.
    if (state.stage == idle && above)
    {
        state.position = 0.0f;
        state.stage = running;
        state.playing = true; // updateQueue makes a monitored state current
    }

    if (state.stage == running)
    {
        const int slots = ModBlock::prepareOutput(state);
        float* out = state.output.getRawDataPointer();
        // Here the position is elapsed milliseconds, not the 0..1 place that the looping branch
        // stores in the same field.
        double position = (double) state.position;
        for (int i = 0; i < state.numSamples; ++i)
        {
            // A duration of 0 counts as finished at once. When the end falls inside the block, the
            // position stops advancing and the remaining samples all read the curve at 1.
            double t = timing.oneShotMs > 0.0 ? position / timing.oneShotMs : 1.0;
            if (t >= 1.0)
            {
                state.playing = false;
                state.stage = finished;
                t = 1.0;
            }
            out[ModBlock::slot(i, slots)] = map(reader.valueAt((float) t));
            if (state.playing)
                position += msPerSample;
        }
        state.position = (float) juce::jmin(position, timing.oneShotMs);
    }
    else if (state.stage == finished)
    {
        // The level has to fall to the threshold or below before it can start another run. The end
        // value is still written in this block; a later idle block leaves the output as it is.
        if (! above)
        {
            state.stage = idle; // re-armed
            state.playing = false;
        }
        ModBlock::fill(state, map(reader.valueAt(1.0f)));
        state.position = (float) timing.oneShotMs;
    }

    publishPlayPosition(state, timing);
    updateQueue(statePtr);
}

//==== Scenes =========================================================================================

void CurveMod::loadScene(juce::ValueTree tree)
{
    AutoMod::loadScene(tree);
    for (auto* p : { length.get(), &getLoopModeParam(), &getSyncParam(), &getRangeParam() })
        p->loadScene(tree);

    const float level = tree.getProperty(triggerLevelId, getTriggerLevel());
    if (std::isfinite(level))
        setTriggerLevel(level);

    const auto child = tree.getChildWithName(curveChildId);
    if (child.isValid())
        curve.loadScene(child);
}

void CurveMod::saveScene(juce::ValueTree tree)
{
    for (auto* p : { length.get(), &getLoopModeParam(), &getSyncParam(), &getRangeParam() })
        p->saveScene(tree);
    tree.setProperty(triggerLevelId, getTriggerLevel(), nullptr);
    // This appends without looking for an existing curve child, and loadScene reads the first
    // match, so the tree handed in should not hold one yet.
    juce::ValueTree child(curveChildId);
    curve.saveScene(child);
    tree.appendChild(child, nullptr);
}

juce::Component* CurveMod::getEditor() { return ViewMakers<ModSourceViews::Editor>::make(*this); }
