/*
 * Copies the musical clock into a plain value. Fields the play head does not supply keep their
 * defaults, so callers need no checks of their own.
 */
#include "modulation/sources/ModTransport.h"

#include <cmath>

ModTransport ModTransport::read(const CustomPlayHead& clock, float internalRate)
{
    ModTransport t;
    t.sampleRate = internalRate;
    t.beatsPerMeasure = clock.getBeatsPerMeasure();
    if (const auto position = clock.getPosition())
    {
        // A NaN, infinite or negative tempo is dropped and leaves 0, which tempoOr120 reads as
        // 120.
        if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite(*bpm) && *bpm > 0.0)
            t.tempo = *bpm;
        if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite(*ppq))
        {
            t.hasPpq = true;
            t.ppq = *ppq;
        }
    }
    return t;
}

ModTransport ModTransport::current(float internalRate) { return read(sharedPlayHead(), internalRate); }

CustomPlayHead& ModTransport::sharedPlayHead()
{
    static CustomPlayHead clock;
    return clock;
}
