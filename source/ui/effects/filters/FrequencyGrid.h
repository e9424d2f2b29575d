#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// The grid behind the filter and equaliser curves: a labelled line at each of the usual frequencies, and a
// labelled row every 6 dB from -24 dB up to the graph's top level. Message thread.
namespace FrequencyGrid
{
void paint(juce::Graphics& g, juce::Colour text, float width, float height, float topDb,
           const std::function<float(float hz)>& frequencyToX, const std::function<float(float db)>& levelToY);
} // namespace FrequencyGrid
