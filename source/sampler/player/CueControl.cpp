#include "sampler/player/CueControl.h"

CueControl::CueControl()
{
    for (auto& c : cuePoints)
        c.store(-1.0f);
}

float CueControl::getCuePoint(int n) const noexcept
{
    return juce::isPositiveAndBelow(n, numCues) ? cuePoints[(size_t) n].load() : 0.0f;
}

void CueControl::setCuePoint(int n, float fraction)
{
    if (! juce::isPositiveAndBelow(n, numCues))
        return;
    if (cuePoints[(size_t) n].exchange(fraction) == fraction)
        return;
    announceChange();
}

void CueControl::clearCue(int n)
{
    if (! juce::isPositiveAndBelow(n, numCues) || cuePoints[(size_t) n].load() < 0.0f)
        return;
    cuePoints[(size_t) n].store(-1.0f);
    announceChange();
}

bool CueControl::selectCue(int n, float position, float velocity)
{
    if (! juce::isPositiveAndBelow(n, numCues))
        return false;

    if (cuePoints[(size_t) n].load() >= 0.0f)
    {
        if (onTrigger)
            onTrigger(n, velocity);
        return false;
    }

    if (position > 0.0f && position < 1.0f && velocity >= 0.5f)
    {
        cuePoints[(size_t) n].store(position);
        announceChange();
        return true;
    }
    return false;
}

void CueControl::resetToDefault()
{
    for (int i = 0; i < numCues; ++i)
        cuePoints[(size_t) i].store(i < 4 ? (float) i * 0.25f : -1.0f);
    announceChange();
}

void CueControl::announceChange()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendChangeMessage();
    else
        changePending = true;
}
