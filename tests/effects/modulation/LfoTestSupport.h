#pragma once

#include "effects/modulation/WaveGenProcessor.h"

#include <juce_events/juce_events.h>

#include <vector>

// Helpers of the LFO and tremolo tests.
namespace LfoTestSupport
{
// Pumps the message loop until the rendered grid of the generator's wave type is in use.
inline bool waitForGrid(WaveGenerator& generator, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    generator.triggerRefresh();
    while (! generator.getGridForCurrentWaveType()->ready && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return generator.getGridForCurrentWaveType()->ready;
}

// Rate in hertz of the LFO's present increment.
inline double frequencyOf(const WaveGenProcessor& lfo, double sampleRate)
{
    return (double) lfo.getCurrentIncrement() * sampleRate / juce::MathConstants<double>::twoPi;
}

// Places of the rising zero crossings from sample `from` on, to a fraction of a sample.
inline std::vector<double> risingCrossings(const std::vector<float>& y, size_t from)
{
    std::vector<double> at;
    for (size_t i = juce::jmax<size_t>(from, 1); i < y.size(); ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f)
            at.push_back((double) (i - 1) + (double) y[i - 1] / (double) (y[i - 1] - y[i]));
    return at;
}

inline void setHertz(WaveGenProcessor& lfo, float hertz)
{
    auto& freq = lfo.getParameter(WaveGenProcessor::freqIndex);
    freq.setUnits("Hz");
    freq.setMaxRange(0.001f, 20000.0f);
    freq.setRange(0.001f, 20000.0f);
    freq.setParamValue(hertz);
}
} // namespace LfoTestSupport
