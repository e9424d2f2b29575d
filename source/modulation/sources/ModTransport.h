#pragma once

class CustomPlayHead;
class MySharedData;

// The musical clock as timed sources read it once per block: tempo, bar length, song position and the
// internal rate. A missing or zero tempo counts as 120 beats per minute.
struct ModTransport
{
    double tempo = 0.0; // the host's tempo; 0 when it gives none (or gives 0)
    int beatsPerMeasure = 4;
    bool hasPpq = false;
    double ppq = 0.0;
    float sampleRate = 0.0f;

    bool hasTempo() const noexcept { return tempo > 0.0; }
    double tempoOr120() const noexcept { return hasTempo() ? tempo : 120.0; }
    double ppqOrZero() const noexcept { return hasPpq ? ppq : 0.0; }
    // Milliseconds of one measure; a bar of 0 beats counts as 4.
    double msPerMeasure() const noexcept;

    // Any thread, no lock: each field of the play head is read whole.
    static ModTransport read(const CustomPlayHead& clock, float internalRate);
    // The process's musical clock (the shared data's play head, which the master refreshes once per
    // block) and its internal rate.
    static ModTransport current(MySharedData& shared);
};
