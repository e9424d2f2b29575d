/*
 * Keeps each cue in its own atomic and reports edits through announceChange, which sends or marks
 * the change depending on the calling thread. The value is stored before the report, so a listener
 * that reads it back finds the new one.
 */
#include "sampler/player/CueControl.h"

CueControl::CueControl()
{
    for (auto& c : cuePoints)
        c.store(-1.0);
}

double CueControl::getCuePoint(int n) const noexcept
{
    return juce::isPositiveAndBelow(n, numCues) ? cuePoints[(size_t) n].load() : 0.0;
}

void CueControl::setCuePoint(int n, double fraction)
{
    if (! juce::isPositiveAndBelow(n, numCues))
        return;
    // The exchange stores and compares in one step, so writing the same value again sends no
    // message.
    if (cuePoints[(size_t) n].exchange(fraction) == fraction)
        return;
    announceChange();
}

void CueControl::clearCue(int n)
{
    if (! juce::isPositiveAndBelow(n, numCues) || cuePoints[(size_t) n].load() < 0.0)
        return;
    cuePoints[(size_t) n].store(-1.0);
    announceChange();
}

bool CueControl::selectCue(int n, double position, float velocity)
{
    if (! juce::isPositiveAndBelow(n, numCues))
        return false;

    // A cue at exactly 0 counts as set; only negative values are empty.
    if (cuePoints[(size_t) n].load() >= 0.0)
    {
        if (onTrigger)
            onTrigger(n, velocity);
        return false;
    }

    // Both ends of the clip are excluded, and a press below half velocity stores nothing.
    if (position > 0.0 && position < 1.0 && velocity >= 0.5f)
    {
        cuePoints[(size_t) n].store(position);
        announceChange();
        return true;
    }
    return false;
}

void CueControl::resetToDefault()
{
    // Cues 0 to 3 get 0, 0.25, 0.5 and 0.75.
    for (int i = 0; i < numCues; ++i)
        cuePoints[(size_t) i].store(i < 4 ? (double) i * 0.25 : -1.0);
    announceChange();
}

void CueControl::announceChange()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendChangeMessage();
    else
        changePending = true;
}
