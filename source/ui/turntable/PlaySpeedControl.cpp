#include "ui/turntable/PlaySpeedControl.h"

#include "turntable/deck/Turntable.h"
#include "ui/toolkit/FrameSignature.h"

#include <cmath>

PlaySpeedControl::PlaySpeedControl(Turntable* d)
    : QV_Slider(d != nullptr ? d->getMidiParam(Turntable::playSpeedParam) : nullptr), deck(d)
{}

juce::Colour PlaySpeedControl::barColour(float speed)
{
    const auto d = speed - 1.0f;
    return juce::Colours::violet.withRotatedHue(0.1f * d).withBrightness(juce::jlimit(0.3f, 1.0f, 0.5f + 0.1f * d));
}

float PlaySpeedControl::readSpeed() const { return deck != nullptr ? deck->getLastSpeed() : 1.0f; }

void PlaySpeedControl::paint(juce::Graphics& g)
{
    // The slider's bar covers its whole area, so the speed goes on top of it, fading in from the middle
    // so that the slider's own value still reads there.
    QV_Slider::paint(g);

    const auto s = readSpeed();
    paintedBar = barFrame(s);
    const auto w = getWidth(), h = getHeight();
    const auto middle = h / 2;

    // A speed that is not a number has no place on the bar (and no integer end point).
    if (std::isfinite(s))
    {
        const auto d = s - 1.0f;
        const auto end = (int) ((float) middle + 0.5f * d * (float) (h - 20));
        if (end != middle)
        {
            const auto c = barColour(s);
            g.setGradientFill(
                juce::ColourGradient(c.withMultipliedAlpha(0.0f), 0.0f, (float) middle, c, 0.0f, (float) end, false));
            g.drawLine((float) (w / 2), (float) middle, (float) (w / 2), (float) end, (float) (w - 5));
        }
    }
}

juce::uint64 PlaySpeedControl::barFrame(float s) const
{
    FrameSignature frame;
    frame.add(getWidth()).add(getHeight()).add(std::isfinite(s));
    if (std::isfinite(s))
        frame.add((int) ((float) (getHeight() / 2) + 0.5f * (s - 1.0f) * (float) (getHeight() - 20))).add(barColour(s));
    return frame.getValue();
}

void PlaySpeedControl::timerCallback()
{
    QV_Slider::timerCallback();
    // Set at the request as well: a control that is covered never paints, and would ask again every tick.
    if (const auto bar = barFrame(readSpeed()); bar != paintedBar)
    {
        paintedBar = bar;
        repaint();
    }
}
