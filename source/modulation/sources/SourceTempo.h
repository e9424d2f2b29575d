#pragma once

#include "framework/playhead/CustomPlayHead.h"

#include <cmath>

// The musical clock as the envelope and the step sequencer read it, once per block or call: tempo (120
// when the host gives none or 0), beats per measure and the song position in quarter notes.
struct SourceTempo
{
    double bpm = 120.0;
    int beatsPerMeasure = 4;
    bool hasPpq = false;
    double ppq = 0.0;

    // Any thread, no lock: each field of the play head is read whole.
    static SourceTempo read(const CustomPlayHead& clock)
    {
        SourceTempo t;
        t.beatsPerMeasure = clock.getBeatsPerMeasure();
        if (const auto position = clock.getPosition())
        {
            if (const auto b = position->getBpm(); b.hasValue() && std::isfinite(*b) && *b > 0.0)
                t.bpm = *b;
            if (const auto q = position->getPpqPosition(); q.hasValue() && std::isfinite(*q))
            {
                t.hasPpq = true;
                t.ppq = *q;
            }
        }
        return t;
    }

    static SourceTempo current() { return read(clock()); }

    // Milliseconds of one measure; a bar of 0 beats counts as 4.
    double msPerMeasure() const noexcept
    {
        const double beatsTimesSixty = beatsPerMeasure != 0 ? beatsPerMeasure * 60.0 : 240.0;
        return 1000.0 * beatsTimesSixty / bpm;
    }

    // The clock every timed source follows; the master refreshes it once per block. It stands in until
    // the shared data carries the play head.
    static CustomPlayHead& clock()
    {
        static CustomPlayHead shared;
        return shared;
    }
};
