#pragma once

#include "dsp/filters/CreativeFilter.h"
#include "support/Meters.h"

// A creative filter prepared with its ramps on the targets.
struct PreparedFilter
{
    PreparedFilter(double sampleRate, int filterType, float cutoff, float resonance, float drive, float order,
                   int blockSize = 512, int channels = 2)
        : rate(sampleRate)
    {
        filter.setFilterType((FilterType) filterType);
        filter.setCutoff(cutoff);
        filter.setResonance(resonance);
        filter.setDrive(drive);
        filter.setOrder(order);
        filter.prepare({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    }

    double monoGainDb(double frequency)
    {
        return Meters::sineGainDb([this](float* s, int n) { filter.processMono(s, n); }, frequency, rate);
    }

    double rate;
    CreativeFilter filter;
};
