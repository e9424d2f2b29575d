#include "modulation/sources/ModTransport.h"

#include "framework/playhead/CustomPlayHead.h"
#include "framework/shared/MySharedData.h"

#include <cmath>

double ModTransport::msPerMeasure() const noexcept
{
    const double beatsTimesSixty = beatsPerMeasure != 0 ? beatsPerMeasure * 60.0 : 240.0;
    return 1000.0 * beatsTimesSixty / tempoOr120();
}

ModTransport ModTransport::read(const CustomPlayHead& clock, float internalRate)
{
    ModTransport t;
    t.sampleRate = internalRate;
    t.beatsPerMeasure = clock.getBeatsPerMeasure();
    if (const auto position = clock.getPosition())
    {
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

ModTransport ModTransport::current(MySharedData& shared)
{
    return read(shared.getPlayHead(), shared.getInternalSampleRate());
}
