/*
 * Polls the shared play head on a timer and asks for a repaint only when a signature of the beat,
 * the time signature's numerator and the base colour has changed. The timer and the painter both
 * take the beat from currentBeat(), so what triggers a repaint and what gets drawn follow the same
 * rule. Painting reads the play head afresh and so shows the position at paint time, not the one
 * the timer saw.
 */
#include "ui/editor/MetronomeDisplay.h"

#include <cmath>
#include <limits>

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/FrameSignature.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr int repaintPeriodMs = 50;
constexpr float hueStepPerCell = 0.02f;
constexpr float brightnessPerCell = 0.95f;
constexpr float lightPaletteBrightness = 0.5f;
} // namespace

MetronomeDisplay::MetronomeDisplay() { startTimer(repaintPeriodMs); }

MetronomeDisplay::~MetronomeDisplay() { stopTimer(); }

void MetronomeDisplay::timerCallback()
{
    FrameSignature frame;
    if (const auto position = sharedData->getPlayHead().getPosition())
        frame.add(currentBeat(*position))
            .add(position->getTimeSignature().orFallback(juce::AudioPlayHead::TimeSignature {}).numerator);
    // paintBeats() decides on its outlines by this colour, so a palette change must alter the
    // signature even while the beat stands still.
    frame.add(juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::baseColorId));
    if (frame.getValue() == lastTick)
        return;
    lastTick = frame.getValue();
    repaint();
}

void MetronomeDisplay::paint(juce::Graphics& g)
{
    if (const auto position = sharedData->getPlayHead().getPosition())
        paintBeats(g, *position);
}

int MetronomeDisplay::currentBeat(const juce::AudioPlayHead::PositionInfo& position)
{
    // A present tempo of 0 (or one that is not a number) means the clock stands: no bar to show.
    if (const auto bpm = position.getBpm(); bpm.hasValue() && (*bpm == 0.0 || ! std::isfinite(*bpm)))
        return -1;

    const int numerator = position.getTimeSignature().orFallback(juce::AudioPlayHead::TimeSignature {}).numerator;
    // Keeps a zero numerator away from the remainder below and from the division in paintBeats().
    if (numerator < 1)
        return -1;

    const auto quarters = static_cast<float>(position.getPpqPosition().orFallback(0.0));
    // Converting a value outside the int range (or NaN) would be undefined; such a position shows nothing.
    constexpr auto intLimit = 2147483520.0f; // the largest float below 2^31
    if (! std::isfinite(quarters) || quarters >= intLimit || quarters <= -intLimit)
        return -1;

    // With numerator 4, quarter 6.7 truncates to 6 and gives beat 2, so three cells light up; -5.5
    // truncates to -5, leaves remainder -1 and draws nothing.
    const int beat = static_cast<int>(quarters) % numerator;
    return beat < 0 ? -1 : beat;
}

void MetronomeDisplay::paintBeats(juce::Graphics& g, const juce::AudioPlayHead::PositionInfo& position)
{
    const int beat = currentBeat(position);
    if (beat < 0)
        return;

    const int numerator = position.getTimeSignature().orFallback(juce::AudioPlayHead::TimeSignature {}).numerator;
    const float cellWidth = static_cast<float>(getWidth()) / static_cast<float>(numerator);
    const float height = static_cast<float>(getHeight());
    const bool lightPalette =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::baseColorId).getBrightness()
        >= lightPaletteBrightness;

    auto c = findColour(StyleSheet::accentColorId);
    for (int i = 0; i <= beat; ++i)
    {
        // The colour carries over from cell to cell, so the steps compound: the third cell is
        // turned by 0.06 and keeps about 0.95^3 = 0.86 of the accent's brightness.
        c = c.withRotatedHue(hueStepPerCell).withMultipliedBrightness(brightnessPerCell);
        const juce::Rectangle<float> cell(cellWidth * static_cast<float>(i), 0.0f, cellWidth - 1.0f, height);
        g.setColour(c);
        g.fillRect(cell);
        if (lightPalette)
        {
            // Darkens a copy for the outline; c stays as it is, so the next cell's step is not
            // affected.
            g.setColour(c.withMultipliedBrightness(0.5f));
            g.drawRect(cell, 1.0f);
        }
    }
}
