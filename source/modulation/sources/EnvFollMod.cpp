/*
 * Follows the level of a state's input samples. Each sample is converted to decibels, mapped
 * through the detection range onto 0..1, passed through a peak hold and then smoothed by a
 * one-pole filter that rises with the attack time and falls with the release time. The envelope,
 * held peak and hold countdown live in the ModState between blocks, while atomics carry the range
 * in from the message thread and the displayed levels out to the views.
 */
#include "modulation/sources/EnvFollMod.h"

#include "modulation/sources/ModSourceViews.h"

#include "modulation/sources/ModBlock.h"

#include <cmath>

namespace
{
constexpr float silenceDb = -100.0f;

std::unique_ptr<MidiParam> makeParam(const juce::String& id, const juce::String& display, const juce::String& units,
                                     float min, float max, double skew, float normalisedDefault)
{
    auto p = ModBlock::newParam(id);
    p->setName(display);
    p->setUnits(units);
    p->setRange(min, max);
    if (skew != 1.0)
        p->setSkewFactor(skew);
    p->setDefaultValue(normalisedDefault, true);
    return p;
}

// A one-pole coefficient for a time constant in ms; times of 0.01 ms and less jump at once.
float coefficient(float ms, float rate) noexcept
{
    // At 48000 Hz and 10 ms this is 1 - exp(-1/480), about 0.0021 per sample, which closes some 63
    // % of a gap in 10 ms.
    return ms <= 0.01f ? 1.0f : 1.0f - std::exp(-1.0f / (rate * ms * 0.001f));
}

float toDb(float x) noexcept
{
    // Zero has no finite logarithm and a NaN would spread into the envelope, so both read as the
    // floor. An input of 0.5 gives about -6 dB.
    if (x == 0.0f || std::isnan(x))
        return silenceDb;
    return juce::jmax(20.0f * std::log10(std::abs(x)), silenceDb);
}
} // namespace

EnvFollMod::EnvFollMod()
{
    setType(ENV_FOLLOWER);
    attack = makeParam("Attack", "A", "ms", 0.1f, 6000.0f, 0.3, 0.05f);
    attack->updateValue(0.3f, true, 0.0);
    release = makeParam("Release", "R", "ms", 1.0f, 5000.0f, 0.3, 0.3f);
    release->setParamValue(500.0f);
    attackSlope = makeParam("Attack Slope", "slope", "%", -100.0f, 100.0f, 1.0, 0.3f);
    attackSlope->updateValue(0.5f, true, 0.0);
    releaseSlope = makeParam("Release Slope", "slope", "%", -100.0f, 100.0f, 1.0, 0.7f);
    releaseSlope->updateValue(0.5f, true, 0.0);
    hold = makeParam("Hold", "hold", "ms", 0.1f, 100.0f, 0.3, 0.05f);
    hold->updateValue(0.3f, true, 0.0);

    adoptOwnState(new ModState());
}

EnvFollMod::~EnvFollMod() = default;

void EnvFollMod::setDetectionRange(float minDb, float maxDb)
{
    if (! std::isfinite(minDb) || ! std::isfinite(maxDb))
        return;
    if (minDb > maxDb)
        minDb = maxDb;
    // The ends are stored separately, so the audio thread can briefly pair a new minimum with the
    // old maximum; mapToRange accepts such a range, even an inverted one.
    rangeMin.store(minDb, std::memory_order_relaxed);
    rangeMax.store(maxDb, std::memory_order_relaxed);
}

float EnvFollMod::mapToRange(float db, float minDb, float maxDb) noexcept
{
    if (! (maxDb > minDb))
        return db >= maxDb ? 1.0f : 0.0f;
    // In a range of -60..0 dB, a level of -30 dB gives 0.5.
    return juce::jlimit(0.0f, 1.0f, (db - minDb) / (maxDb - minDb));
}

//==== Audio thread ===================================================================================

void EnvFollMod::processAutomation(ModState::Ptr statePtr)
{
    if (statePtr == nullptr || ! enabled || getType() == NONE)
        return;
    auto& state = *statePtr;

    float e = state.phase, peak = state.heldPeak;
    int countdown = (int) state.holdCountdown;

    const float rate = sharedData->getInternalSampleRate();
    // Without a rate the coefficients have no meaning, so the block ends with state and output
    // untouched.
    if (rate <= 0.0f)
        return;

    const float kA = coefficient(attack->getParamValue(), rate);
    const float kR = coefficient(release->getParamValue(), rate);
    // Nearest whole sample: the parameter's float value of 50 ms must not lose one to truncation.
    const int holdSamples = (int) std::lround(rate * hold->getParamValue() * 0.001f);

    const int slots = ModBlock::prepareOutput(state);
    float* out = state.output.getRawDataPointer();
    const float* in = state.inputSamples.getRawDataPointer();
    const int numInputs = state.inputSamples.size();
    // An empty block has no samples to measure, so the owner's input level is shown instead.
    float blockPeak = state.numSamples > 0 ? 0.0f : std::abs(state.inputLevel);

    for (int i = 0; i < state.numSamples; ++i)
    {
        const float x = i < numInputs ? in[i] : state.inputLevel;
        if (std::abs(x) > blockPeak)
            blockPeak = std::abs(x);
        // Read per sample: the editor may move the range while a block runs.
        const float v = mapToRange(toDb(x), getRangeMin(), getRangeMax());

        // Taken before the countdown drops, so that the full hold time is kept: with 2 hold
        // samples, two lower samples keep the peak and a third replaces it. A value equal to or
        // above the peak takes over and restarts the countdown.
        const bool wasHolding = countdown > 0;
        if (v < peak)
        {
            if (countdown > 0)
                --countdown;
        }
        else
        {
            countdown = holdSamples;
        }
        if (! (v < peak && wasHolding))
            peak = v;

        // Moves a fraction of the way to the held peak: from 0.2 towards 1 with a coefficient of
        // 0.25 gives 0.4.
        e = juce::jlimit(0.0f, 1.0f, e + (peak > e ? kA : kR) * (peak - e));
        out[ModBlock::slot(i, slots)] = e;
    }

    state.phase = e;
    state.heldPeak = peak;
    state.holdCountdown = (float) countdown;
    if (state.isMonitored)
    {
        shownInput.store(std::isfinite(blockPeak) ? blockPeak : 0.0f, std::memory_order_relaxed);
        shownOutput.store(e, std::memory_order_relaxed);
        shownHeld.store(peak, std::memory_order_relaxed);
    }
    updateQueue(statePtr);
}

//==== Scenes =========================================================================================

void EnvFollMod::loadScene(juce::ValueTree tree)
{
    AutoMod::loadScene(tree);
    for (auto* p : { attack.get(), release.get(), attackSlope.get(), releaseSlope.get(), hold.get(), &getRangeParam(),
                     &getSyncParam() })
        p->loadScene(tree);

    // Missing or unreadable ends take the defaults; a minimum above the maximum takes the maximum.
    const auto readDb = [&tree](const juce::Identifier& id, float fallback) {
        const float v = tree.getProperty(id, fallback);
        return std::isfinite(v) ? v : fallback;
    };
    // Both ends are read before the range is set, so they are ordered against each other and not
    // against the range in force before.
    const float minDb = readDb(rangeMinId, -60.0f);
    const float maxDb = readDb(rangeMaxId, 0.0f);
    setDetectionRange(minDb, maxDb);
}

void EnvFollMod::saveScene(juce::ValueTree tree)
{
    for (auto* p : { attack.get(), release.get(), attackSlope.get(), releaseSlope.get(), hold.get(), &getRangeParam(),
                     &getSyncParam() })
        p->saveScene(tree);
    tree.setProperty(rangeMinId, getRangeMin(), nullptr);
    tree.setProperty(rangeMaxId, getRangeMax(), nullptr);
}

juce::Component* EnvFollMod::getEditor() { return ViewMakers<ModSourceViews::Editor>::make(*this); }
