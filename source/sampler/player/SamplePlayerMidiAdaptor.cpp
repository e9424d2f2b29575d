/*
 * Listens to all the player's parameters and turns each change into player calls. A change first
 * has to pass takesParameterChange; resync and sync lock are then handled alone and return. Tempo
 * to speed may refresh the mode, after which the switch serves the buttons and the length, and the
 * cue clears come last.
 */
#include "sampler/player/SamplePlayerMidiAdaptor.h"

#include "sampler/player/SamplePlayer.h"

namespace
{
constexpr double holdToClearMs = 2000.0;
}

SamplePlayerMidiAdaptor::SamplePlayerMidiAdaptor(SamplePlayer* player) : sampler(player)
{
    for (auto* p : sampler->getParamArray())
        p->addListener(this);
}

SamplePlayerMidiAdaptor::~SamplePlayerMidiAdaptor()
{
    // Unregisters from the same parameters the constructor used, so the player must still be alive
    // here; a parameter left registered would call a destroyed listener.
    for (auto* p : sampler->getParamArray())
        p->removeListener(this);
    stopTimer();
}

void SamplePlayerMidiAdaptor::timerCallback()
{
    if (juce::Time::getMillisecondCounterHiRes() > pressTime + holdToClearMs)
    {
        sampler->clear();
        stopTimer();
    }
}

void SamplePlayerMidiAdaptor::parameterValueChanged(int index, float value)
{
    auto& s = *sampler;
    if (! s.takesParameterChange())
        return;
    if (index == SamplePlayer::resyncParam)
    {
        // A press resyncs at once; the release refreshes the mode, which resyncs again only if the
        // lock is on.
        if (value > 0.0f)
            s.resync();
        else
            s.refreshMode();
        return;
    }
    if (index == SamplePlayer::syncLockParam)
    {
        // Switching the lock off, or locking a one-shot, changes nothing at this point.
        if (s.getParamValue(SamplePlayer::syncLockParam) != 0.0f
            && (s.getPlayMode() == SamplePlayer::Loop || s.isTrack()))
        {
            s.resync();
            s.refreshState();
        }
        return;
    }

    // Where "Sync Lock" holds tempo and pitch (a locked loop or track) a change is synced again; a one-shot
    // keeps the value just set, which a resync would put back at once.
    if (index >= SamplePlayer::tempoParam && index <= SamplePlayer::speedParam
        && s.getParamValue(SamplePlayer::syncLockParam) != 0.0f
        && (s.getPlayMode() == SamplePlayer::Loop || s.isTrack()))
        s.refreshMode();

    switch (index)
    {
        case SamplePlayer::recordParam:
            // With a clip present the button ends a running recording or else drives stacking;
            // with an empty player it starts a new clip.
            if (s.hasSamples())
            {
                if (s.isRecording())
                {
                    s.triggerStopRecording();
                }
                else
                {
                    // Brings the stack button in line with the record button before stacking is
                    // switched.
                    if (auto* stack = s.getMidiParam(SamplePlayer::stackParam))
                        stack->updateValue(value, false, 0.0);
                    s.setStacking(value != 0.0f, true);
                }
            }
            else if (s.getParamValue(SamplePlayer::recordParam) != 0.0f)
            {
                s.recordNewClip();
            }
            break;
        case SamplePlayer::stopParam: s.stop(-1); break;
        case SamplePlayer::stackParam: s.setStacking(value != 0.0f, false); break;
        case SamplePlayer::clearParam:
            // Acts on the press alone, so the return to 0 does not clear a second time.
            if (value > 0.0f)
            {
                // Stored as a plain update: a host-side set would be ignored during a MIDI press's gesture.
                if (auto* clearButton = s.getMidiParam(SamplePlayer::clearParam))
                    clearButton->updateValue(0.0f, false, 0.0);
                s.clear();
            }
            break;
        case SamplePlayer::measureLengthBaseParam:
            // The listener's value is normalised to 0..1, so the plain length is read from the
            // parameter. Zero, an empty player or a running recording leaves the length alone.
            if (s.hasSamples() && value != 0.0f && ! s.isRecording())
                s.setSyncedLength(s.getParamValue(SamplePlayer::measureLengthBaseParam));
            break;
        default: break;
    }

    // Index firstClearCueParam + 3 sets cue 3 to -1, the value used here for a cleared cue.
    if (value == 1.0f && index >= SamplePlayer::firstClearCueParam && index < SamplePlayer::firstClearCueParam + 8)
        s.setCuePoint(index - SamplePlayer::firstClearCueParam, -1.0f);
}
