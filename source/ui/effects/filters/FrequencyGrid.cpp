/*
 * Draws the backdrop grid in two passes, first the frequency columns and then the level rows.
 * Positions come from the caller's two mapping functions, so the grid lines up with whatever curve
 * uses the same mappings.
 */
#include "ui/effects/filters/FrequencyGrid.h"

#include <utility>

namespace
{
constexpr std::pair<float, const char*> frequencyLines[] = { { 50.0f, "50" },     { 200.0f, "200" },  { 500.0f, "500" },
                                                             { 1000.0f, "1k" },   { 2000.0f, "2k" },  { 5000.0f, "5k" },
                                                             { 10000.0f, "10k" }, { 15000.0f, "15k" } };
} // namespace

void FrequencyGrid::paint(juce::Graphics& g, juce::Colour text, float width, float height, float topDb,
                          const std::function<float(float)>& frequencyToX, const std::function<float(float)>& levelToY)
{
    g.setFont(juce::Font(12.0f));
    for (const auto& [hz, label] : frequencyLines)
    {
        const float x = frequencyToX(hz);
        // A line on or beyond either edge is dropped together with its label.
        if (x <= 0.0f || x >= width)
            continue;
        g.setColour(text.withAlpha(0.1f));
        g.drawVerticalLine((int) x, 0.0f, height);
        g.setColour(text.withAlpha(0.45f));
        g.drawText(label, juce::Rectangle<float>(x + 2.0f, height - 14.0f, 40.0f, 12.0f),
                   juce::Justification::centredLeft);
    }

    // Steps of 6 are exact in float, so the top row is not lost to rounding: topDb 24 gives nine
    // rows, -24 to 24.
    for (float level = -24.0f; level <= topDb; level += 6.0f)
    {
        const float y = levelToY(level);
        if (y <= 0.0f || y >= height)
            continue;
        g.setColour(text.withAlpha(0.1f));
        g.drawHorizontalLine((int) y, 0.0f, width);
        g.setColour(text.withAlpha(0.45f));
        // The label box ends 2 px above its line.
        g.drawText(juce::String((int) level), juce::Rectangle<float>(0.0f, y - 14.0f, 18.0f, 12.0f),
                   juce::Justification::centredRight);
    }
}
