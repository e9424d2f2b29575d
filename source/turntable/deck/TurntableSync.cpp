// The deck's place in the host's bar: the slice window, auto-sync and resync.
#include "turntable/deck/Turntable.h"

#include "turntable/ScratchableStream.h"

#include <cmath>

namespace
{
constexpr double autoSyncLimitWithoutHost = 5512.5;

int clampedNumerator(const juce::AudioPlayHead::PositionInfo& position)
{
    const auto signature = position.getTimeSignature();
    return signature.hasValue() ? juce::jlimit(2, 20, signature->numerator) : 2;
}
} // namespace

juce::Optional<juce::AudioPlayHead::PositionInfo> Turntable::hostPosition()
{
    return sharedData->getPlayHead().getPosition();
}

float Turntable::CalculateMeterPercentage(juce::Optional<juce::AudioPlayHead::PositionInfo> position)
{
    if (! position.hasValue())
        return 0.0f;
    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm == 0.0)
        return 0.0f;
    const double y = clampedNumerator(*position);
    const double x = position->getPpqPosition().orFallback(0.0);
    auto fraction = static_cast<float>(juce::jlimit(0.0, 1.0, std::fmod(x, y) / y));
    return fraction == 1.0f ? 0.0f : fraction;
}

double Turntable::getMeasureLength() const
{
    return MySharedData::measureLengthSamples(sharedData->getInternalSampleRate(),
                                              sharedData->getPlayHead().getPosition());
}

double Turntable::getAutoSyncLimit() const
{
    return autoSyncLimit(sharedData->getInternalSampleRate(), sharedData->getPlayHead().getPosition());
}

double Turntable::autoSyncLimit(double r, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    if (r == 0.0 || ! position.hasValue() || ! position->getTimeSignature().hasValue())
        return autoSyncLimitWithoutHost;
    const auto bpm = position->getBpm();
    const double secondsPerBeat = bpm.hasValue() && *bpm > 0.0 ? 60.0 / *bpm : 0.5;
    return secondsPerBeat * clampedNumerator(*position) * r * 0.125;
}

void Turntable::moveInset(const float* speeds, int numSamples)
{
    // Each crossing of the window's edge moves the players back (or forward) by one window at the exact
    // sample; the deck's own movement is wrapped the same way, so its place in the bar loops with them.
    const double length = insetLength.load();
    double position = insetPosition.load();
    double d = 0.0, moved = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double s = speeds[i];
        d += s;
        position += s;
        if (length != 0.0 && position >= length)
        {
            jumpSamplers(-length, i, moved);
            position -= length;
            d -= length;
            moved -= length;
        }
        else if (length != 0.0 && position < 0.0)
        {
            jumpSamplers(length, i, moved);
            position += length;
            d += length;
            moved += length;
        }
        moved += s;
    }
    insetPosition.store(position);

    float phase = measurePhase.load() + static_cast<float>(d / getMeasureLength());
    if (phase >= 1.0f)
        phase -= 1.0f;
    measurePhase.store(phase);
}

void Turntable::checkAutoSync(int numSamples)
{
    if (numSamples > 0 && speedPath[0] >= 0.95f && speedPath[0] <= 1.05f)
        nearBaseSamples += static_cast<float>(numSamples);
    else
    {
        if (valueOf(syncParam) == 1.0f)
            setParam(syncParam, 0.0f);
        nearBaseSamples = 0.0f;
    }

    if (valueOf(syncLockParam) == 0.0f || valueOf(syncParam) != 0.0f || valueOf(sliceTriggerParam) != 0.0f)
        return;

    const auto position = hostPosition();
    const double q = position.hasValue() ? position->getPpqPosition().orFallback(0.0) : 0.0;
    // At the first block after the position passes an even quarter note.
    if (static_cast<juce::int64>(q) / 2 != static_cast<juce::int64>(lastPpq) / 2
        && static_cast<double>(nearBaseSamples) > getAutoSyncLimit())
        setParam(syncParam, 1.0f);
    lastPpq = static_cast<float>(q);
}

void Turntable::resync()
{
    if (valueOf(syncParam) != 0.0f)
        setParam(syncParam, 1.0f);
    resyncLoopSamplers();
    if (auto* stream = linkedStream.load())
        stream->resync();
    if (isSynced())
        return;

    speedSmoother.jumpTo(1.0f);
    getOutputNode().mute.setParamValue(0.0f);
    setParam(pitchShiftParam, 1.0f);
    setParam(tempoShiftParam, 1.0f);
    setParam(playSpeedParam, 0.0f);

    const auto position = hostPosition();
    const bool hasTempo = position.hasValue() && position->getBpm().hasValue() && *position->getBpm() != 0.0;
    measurePhase.store(hasTempo ? CalculateMeterPercentage(position) : 0.0f);
    setParam(sliceTriggerParam, 0.0f);
}

bool Turntable::isSynced()
{
    if (valueOf(playSpeedParam) != 0.0f || valueOf(tempoShiftParam) != 1.0f || valueOf(pitchShiftParam) != 1.0f
        || valueOf(sliceTriggerParam) != 0.0f)
        return false;
    if (measurePhase.load() != CalculateMeterPercentage(hostPosition()))
        return false;
    // In phase is not enough: the motor's approach stops a hair short of normal speed, and a deck taken as
    // synced there would keep "Sync" on (which ends the auto-sync) while it drifts from the host's bar.
    if (const float base = getBaseSpeed();
        base != 0.0f && (speedSmoother.current != base || speedSmoother.target != base))
        return false;
    if (valueOf(syncParam) == 0.0f)
        setParam(syncParam, 1.0f);
    return true;
}

void Turntable::play()
{
    setParam(playParam, 1.0f);
    setParam(playSpeedParam, 0.0f);
}
