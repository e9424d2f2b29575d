#pragma once

#include "dsp/filters/CreativeFilter.h"
#include "support/Meters.h"

#include <memory>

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

    double monoGainDb(double frequency, float amplitude = 1.0f)
    {
        return Meters::sineGainDb([this](float* s, int n) { filter.processMono(s, n); }, frequency, rate, 512,
                                  amplitude);
    }

    double rate;
    CreativeFilter filter;
};

// Gain in dB of a single topology instance, fed sample blocks directly.
inline double topologyGainDb(FilterTopology& t, double frequency, double sampleRate, float amplitude = 1.0f)
{
    return Meters::sineGainDb([&t](float* s, int n) { t.processBlock(s, n); }, frequency, sampleRate, 512, amplitude);
}

// A topology prepared and set up the way the creative filter sets up a new instance.
inline std::unique_ptr<FilterTopology> makeTopology(int topology, double sampleRate, int filterType, float cutoff,
                                                    float resonance, float drive, float order)
{
    auto t = CreativeFilter::createTopology(topology);
    t->prepare({ sampleRate, 512, 1 });
    t->reset();
    t->setFilterType((FilterType) filterType);
    t->forceFullUpdate();
    t->setFilterParams(cutoff, resonance, drive, order);
    return t;
}

// The drawn response of a topology in dB.
inline double drawnDb(const FilterTopology& t, double frequency, double sampleRate)
{
    return Meters::toDb(t.getMagnitudeForFrequency((float) frequency, (float) sampleRate));
}
