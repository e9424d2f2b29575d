/*
 * Shows the input level and the trigger threshold on one dB scale and lets a drag set the
 * threshold. A timer repaints the meter, and paint reads both levels from the source each time. A
 * drag writes straight to the source, so the line follows the source's threshold and not the
 * slider's own value.
 */
#include "ui/modulation/ADSRModUI.h"

#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

ADSRModUI::TriggerLevel::TriggerLevel(ADSRMod* s) : source(s)
{
    setSliderStyle(juce::Slider::LinearVertical);
    // The meter draws itself: no text box of the framework's over it.
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    setTooltip("Input Trigger Threshold: Adjust the level required to trigger the envelope.");
    onValueChange = [this] { thresholdMoved(); };
    startTimer(50);
}

ADSRModUI::TriggerLevel::~TriggerLevel() { stopTimer(); }

float ADSRModUI::TriggerLevel::proportionOf(float level) noexcept
{
    // A level of 0.1 is -20 dB and gives 40 / 60; an infinite level ends up at the silence value.
    const float db = level > 0.0f ? juce::jmax(20.0f * std::log10(level), -100.0f) + 60.0f : -40.0f;
    return std::isfinite(db) ? db / 60.0f : -40.0f / 60.0f;
}

void ADSRModUI::TriggerLevel::thresholdMoved()
{
    // Only a user's drag sets the threshold: the value is never written back from the source.
    if (! isMouseButtonDown())
        return;
    const double p = valueToProportionOfLength(getValue());
    // The bottom gives -60 dB, a level of 0.001, and the middle -30 dB, about 0.032.
    const double db = 60.0 * p - 60.0;
    source->setTriggerLevel(db > -100.0 ? static_cast<float>(std::pow(10.0, db / 20.0)) : 0.0f);
    repaint();
}

void ADSRModUI::TriggerLevel::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId, true));

    const float level = juce::jlimit(0.0f, 1.0f, proportionOf(source->getLastInputLevel()));
    g.setColour(findColour(StyleSheet::raisedColorId, true).withAlpha(0.66f));
    g.fillRect(0.0f, (1.0f - level) * h, w, level * h);

    const float t = proportionOf(source->getTriggerLevel());
    // Thresholds below -60 dB rest on the bottom edge, those above 0 dB on the top.
    const float y = t < 0.0f ? h : (1.0f - juce::jmin(t, 1.0f)) * h;
    g.setColour(findColour(StyleSheet::textColorId, true));
    g.drawLine(2.0f, y, w - 2.0f, y, 4.5f);

    paintShine(g, this);
}
