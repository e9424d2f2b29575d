#pragma once

#include "framework/plugin/InternalPlugin.h"

#include <cmath>

// A compressor run here on the tone the bundle's slot checks play, at the rate its slot runs it.
namespace CompressorToneRun
{
// The output level change the compressor makes on a steady 1 kHz tone of toneRmsDb, at the chain's internal
// rate (a 48 kHz host's chain runs oversampled at 96 kHz), over the second of two seconds.
inline double compressionDb(InternalPlugin& comp, double toneRmsDb)
{
    constexpr double internalRate = 96000.0;
    constexpr int block = 1024;
    comp.prepareToPlay(internalRate, block);
    const double amplitude = std::sqrt(2.0) * std::pow(10.0, toneRmsDb / 20.0);
    const double step = juce::MathConstants<double>::twoPi * 1000.0 / internalRate;
    juce::AudioBuffer<float> buffer(comp.getTotalNumInputChannels(), block);
    juce::MidiBuffer midi;
    double phase = 0.0, sum = 0.0;
    long counted = 0;
    const int blocks = (int) (2.0 * internalRate / block);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int i = 0; i < block; ++i, phase += step)
            for (int c = 0; c < juce::jmin(2, buffer.getNumChannels()); ++c)
                buffer.setSample(c, i, (float) (amplitude * std::sin(phase)));
        comp.processBlock(buffer, midi);
        if (b < blocks / 2)
            continue;
        for (int i = 0; i < block; ++i, ++counted)
            sum += (double) buffer.getSample(0, i) * (double) buffer.getSample(0, i);
    }
    return 10.0 * std::log10(sum / (double) counted) - toneRmsDb;
}
} // namespace CompressorToneRun
