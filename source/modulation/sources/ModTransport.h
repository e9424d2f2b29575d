#pragma once

#include "framework/playhead/CustomPlayHead.h"

// The musical clock as timed sources read it once per block: tempo, bar length, song position and the
// internal rate. A missing or zero tempo counts as 120 beats per minute.
struct ModTransport
{
    double tempo = 0.0;  // the host's tempo; 0 when it gives none (or gives 0)
    int beatsPerMeasure = 4;
    bool hasPpq = false;
    double ppq = 0.0;
    float sampleRate = 0.0f;

    bool hasTempo() const noexcept { return tempo > 0.0; }
    double tempoOr120() const noexcept { return hasTempo() ? tempo : 120.0; }
    double ppqOrZero() const noexcept { return hasPpq ? ppq : 0.0; }

    // Any thread, no lock: each field of the play head is read whole.
    static ModTransport read(const CustomPlayHead& clock, float internalRate);
    // The process's musical clock and internal rate.
    static ModTransport current(float internalRate);

    // The one play head every timed source follows. Until the shared data holds it, this process-wide
    // instance stands in; the master refreshes it once per block.
    static CustomPlayHead& sharedPlayHead();
};
