/*
 * Compares the deck's bar phase with the host's and draws the result of barEnd as a bar starting
 * in the middle. The timer and paint each read both phases: the timer to decide whether the
 * picture has changed, paint to draw the latest values. Without a deck the host's phase stands in
 * for the deck's, which gives no bar.
 */
#include "ui/turntable/PhaseMonitor.h"

#include "framework/shared/MySharedData.h"
#include "turntable/deck/Turntable.h"
#include "ui/toolkit/FrameSignature.h"
#include "ui/toolkit/PanelBorder.h"
#include "ui/turntable/TT_LinearWaveDisplay.h"

#include <cmath>

PhaseMonitor::PhaseMonitor(Turntable* deck) : turntable(deck)
{
    // An opaque component must paint its whole area; the fillAll in paint does that.
    setOpaque(true);
    startTimer(repaintIntervalMs);
}

PhaseMonitor::~PhaseMonitor() = default;

juce::Optional<juce::AudioPlayHead::PositionInfo> PhaseMonitor::hostPosition() const
{
    return sharedData->getPlayHead().getPosition();
}

float PhaseMonitor::barEnd(float deckPhase, float hostPhase) noexcept
{
    if (! std::isfinite(deckPhase) || ! std::isfinite(hostPhase))
        return 0.5f;
    // Wraps the difference into one measure: deck 0.1 and host 0.9 give 0.2. Equal phases give
    // 1.0, which the next line turns into 0.5, as it does for results within 0.01 of either end.
    const float o = hostPhase >= deckPhase ? deckPhase - hostPhase + 1.0f : deckPhase - hostPhase;
    return o > 0.99f || o < 0.01f ? 0.5f : o;
}

void PhaseMonitor::timerCallback()
{
    const float host = TT_LinearWaveDisplay::barPhase(hostPosition());
    const float deck = turntable != nullptr ? turntable->getMeasurePhase() : host;
    // The x position counts too, because paint derives its hues from getX().
    const auto tick = FrameSignature()
                          .addQuantised((double) barEnd(deck, host) * getWidth())
                          .add(getX())
                          .add(isMouseOverOrDragging())
                          .add(hasKeyboardFocus(true))
                          .getValue();
    if (tick == lastTick)
        return;
    lastTick = tick;
    repaint();
}

void PhaseMonitor::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    g.fillAll(findColour(StyleSheet::panelColorId));

    const float host = TT_LinearWaveDisplay::barPhase(hostPosition());
    const float deck = turntable != nullptr ? turntable->getMeasurePhase() : host;
    const float p = barEnd(deck, host);

    const float s = ((float) getX() + (float) w / 2.0f) / 15000.0f;
    const auto k = findColour(StyleSheet::textColorId)
                       .withBrightness(0.45f - 0.2f * (p - 0.5f))
                       .withRotatedHue(5.0f * s * (p - 0.5f));
    const float middle = (float) w / 2.0f, end = p * (float) w, row = (float) h / 2.0f;
    // A bar of no length would give the gradient two identical end points.
    if (end != middle)
    {
        g.setGradientFill(juce::ColourGradient(k.withMultipliedBrightness(0.5f), middle, 0.0f, k, end, 0.0f, false));
        g.drawLine(middle, row, end, row, (float) h / 2.0f);
    }

    g.setColour(findColour(StyleSheet::raisedColorId).withRotatedHue(s));
    for (int q = 1; q <= 3; ++q)
    {
        const float x = (float) (q * w) / 4.0f;
        g.drawLine(x, 4.0f, x, (float) (h - 4));
    }

    PanelBorder::paint(g, *this);
}
