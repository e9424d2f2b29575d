// The audio source editor's two meters: they read the values the audio thread publishes each block, and a
// display may mix two blocks.
#include "ui/modulation/AudioModUI.h"

#include "ui/toolkit/StyleSheet.h"

#include <cmath>

//==== Input level ====================================================================================
AudioModUI::InputLevelMeter::InputLevelMeter(AudioMod* s) : source(s) { startTimer(meterIntervalMs); }

// In log mode x is already a share of the height and is only clamped. In linear mode 0.1 is about
// -20 dB and fills two thirds.
float AudioModUI::InputLevelMeter::fillFor(float x, bool logMode) noexcept
{
    float level = x;
    // The 0.0001 offset keeps log10 away from zero: silence comes out at -80 dB, or -20 / 60,
    // which the clamp turns into an empty bar.
    if (! logMode)
        level = (x + 0.0001f > 0.0f ? juce::jmax(20.0f * std::log10(x + 0.0001f), -100.0f) + 60.0f : -40.0f) / 60.0f;
    return std::isfinite(level) ? juce::jlimit(0.0f, 1.0f, level) : 0.0f;
}

float AudioModUI::InputLevelMeter::currentFill() const noexcept
{
    return fillFor(source->inputPeak.load(std::memory_order_relaxed), source->getLogModeParam().getParamValue() > 0.5f);
}

void AudioModUI::InputLevelMeter::paint(juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId));
    const float fill = currentFill();
    g.setColour(findColour(StyleSheet::raisedColorId).withAlpha(0.66f));
    g.fillRect(0.0f, (1.0f - fill) * h, w, fill * h);
}

//==== Output range ===================================================================================
AudioModUI::OutputRangeIndicator::OutputRangeIndicator(AudioMod* s) : source(s) { startTimer(meterIntervalMs); }

AudioModUI::OutputRangeIndicator::Fill AudioModUI::OutputRangeIndicator::fillFor(float lo, float hi, float range,
                                                                                 float h) noexcept
{
    // One unusable end resets both, so only the base line is drawn.
    if (! std::isfinite(lo) || ! std::isfinite(hi))
        lo = hi = 0.0f;
    Fill f;
    if (range < 0.5f)
    {
        // Only the larger magnitude counts, whatever its sign: -0.2 to 0.6 over a height of 100
        // fills from 40 down to 100.
        f.top = juce::jlimit(0.0f, h, h * (1.0f - juce::jmax(std::abs(lo), std::abs(hi))));
        f.bottom = h;
        f.baseLine = h;
        return f;
    }
    const float m = h / 2.0f;
    const float yHi = juce::jlimit(0.0f, h, m - hi * m);
    const float yLo = juce::jlimit(0.0f, h, m - lo * m);
    // A swing of -0.5 to 0.25 over a height of 100 fills 37.5 to 75. A swing on one side still
    // begins at the middle line: 0.2 to 0.6 fills 20 to 50.
    f.top = hi > 0.0f || lo >= 0.0f ? yHi : m;
    f.bottom = lo < 0.0f ? yLo : m;
    f.baseLine = m;
    return f;
}

void AudioModUI::OutputRangeIndicator::paint(juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId));
    const auto f = fillFor(source->outputMin.load(std::memory_order_relaxed),
                           source->outputMax.load(std::memory_order_relaxed), source->getRangeParam().getValue(), h);
    if (f.bottom > f.top)
    {
        g.setColour(findColour(StyleSheet::raisedColorId).withAlpha(0.66f));
        g.fillRect(0.0f, f.top, w, f.bottom - f.top);
    }
    // Drawn last, so the line stays visible over the fill and also when there is no swing.
    g.setColour(findColour(StyleSheet::textColorId));
    g.drawLine(0.0f, f.baseLine, w, f.baseLine, 1.0f);
}
