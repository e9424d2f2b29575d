/*
 * Samples a filter's magnitude at one frequency per pixel column and joins the points into the
 * path that replaces the last one.
 */
#include "ui/toolkit/FilterResponseDisplay.h"

void FilterResponseDisplay::updatePath(const CreativeFilter& filter, float sampleRate, juce::Rectangle<float> area,
                                       float minHz, float maxHz, float minDb, float maxDb)
{
    responsePath.clear();
    // At least 2 columns, since the proportion divides by columns - 1; a width of 300 gives 301,
    // the last on the right edge.
    const int columns = juce::jmax(2, juce::roundToInt(area.getWidth()) + 1);

    for (int column = 0; column < columns; ++column)
    {
        const auto proportion = (float) column / (float) (columns - 1);
        // From 20 to 20000 Hz the middle column falls at about 632 Hz.
        const auto hz = minHz * std::pow(maxHz / minHz, proportion);
        const auto db = juce::Decibels::gainToDecibels(filter.getMagnitudeForFrequency(hz, sampleRate), minDb);
        const auto x = area.getX() + proportion * area.getWidth();
        const auto y = juce::jmap(juce::jlimit(minDb, maxDb, db), minDb, maxDb, area.getBottom(), area.getY());

        if (column == 0)
            responsePath.startNewSubPath(x, y);
        else
            responsePath.lineTo(x, y);
    }
}
