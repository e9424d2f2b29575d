// The play mode: the mode button's cycle, the loop switch and the rules that keep a long clip a track.
#include "sampler/player/SamplePlayer.h"

#include <cmath>

void SamplePlayer::setLooping(bool loop)
{
    // Nothing happens if the loop state already matches, so setLooping(false) leaves Gated and
    // Track untouched; only Loop falls back to OneShot.
    if ((getPlayMode() == Loop) == loop)
        return;
    playMode = loop ? Loop : OneShot;
    getOutputNode().scaleVolumeTarget(1.0f);
    if (loop && getParamValue(syncLockParam) != 0.0f && isActive())
        setOwnParam(tempoParam, (float) calculateSyncTempo());
}

void SamplePlayer::toggleMode()
{
    // The cycle runs OneShot, Gated, Loop and back to OneShot; a track stays a track.
    switch (getPlayMode())
    {
        case Track: break;
        case OneShot: playMode = Gated; break;
        case Gated:
            // A clip of most of a bar or more can loop on the grid; a shorter one is a one-shot again.
            if ((double) clipLength() >= 0.8 * (double) measureLength())
                setLooping(true);
            else
                playMode = OneShot;
            break;
        case Loop: setLooping(false); break;
    }
    refreshMode();
    requestStateMessage();
}

void SamplePlayer::refreshMode()
{
    // Without a sample rate there is nothing to work out yet, and the mode stays as it is.
    if (internalRate() == 0.0f)
        return;

    // A clip that no longer counts as a track drops from Track to OneShot, and one that does
    // becomes Track whatever the button said. Loops run without the envelope.
    if (! isTrack())
    {
        switch (getPlayMode())
        {
            case Loop:
                setLooping(true);
                resetSlipPosToMaster();
                setEnvelopeEnabled(false);
                break;
            case Track:
                playMode = OneShot;
                setEnvelopeEnabled(true);
                break;
            case OneShot:
            case Gated: setEnvelopeEnabled(true); break;
        }
    }
    else
    {
        playMode = Track;
    }

    // Comes after the mode is settled; a scratch in progress is not pulled back to the grid.
    if (getParamValue(syncLockParam) != 0.0f && ! isScratching())
        resync();
}

void SamplePlayer::setEnvelopeEnabled(bool enabled)
{
    // Applying sends a change message and sets parameters, so other threads only leave a request:
    // 1 for on, 2 for off.
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyEnvelopeEnabled(enabled);
    else
        pendingEnvelope = enabled ? 1 : 2;
}

void SamplePlayer::applyEnvelopeEnabled(bool enabled)
{
    // Set before the message, so listeners find the new state.
    envelope->enabled = enabled;
    envelope->sendChangeMessage();
    if (! enabled)
        return;
    for (auto* p : { &envelope->getAttackParam(), &envelope->getReleaseParam() })
    {
        p->setBeatQuant(BeatQuantizations::none);
        p->setMaxRange(0.1f, 6000.0f);
        p->setRange(0.1f, 6000.0f);
    }
}

void SamplePlayer::setOwnParam(int paramIndex, float plainValue)
{
    auto* p = getMidiParam(paramIndex);
    if (p == nullptr || ! std::isfinite(plainValue))
        return;
    // Counts the player's own writes while they run; the previous count returns on leaving, so
    // nested writes work.
    const juce::ScopedValueSetter<int> own(ownWrites, ownWrites + 1);
    // The audio thread makes a plain update with the value converted to 0..1. If the message
    // thread is doing the audio work, the normal setter is used.
    if (isAudioThread() && ! juce::MessageManager::existsAndIsCurrentThread())
        p->updateValue(p->convertTo0to1(plainValue), false, 0.0);
    else
        p->setParamValue(plainValue);
}

// Same choice by thread as setOwnParam, but ownWrites is not raised; pointIndex must be valid, 0
// being the entry and 1 the exit.
void SamplePlayer::setLoopPoint(int pointIndex, float value)
{
    auto* p = loopPoints[pointIndex];
    if (isAudioThread() && ! juce::MessageManager::existsAndIsCurrentThread())
        p->updateValue(p->convertTo0to1(value), false, 0.0);
    else
        p->setParamValue(value);
}
