#include "ui/modulation/EnvFollModUI.h"

#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

EnvFollModUI::RangeTrigger::RangeTrigger(EnvFollMod* s) : source(s)
{
    setSliderStyle(juce::Slider::TwoValueVertical);
    // The control draws itself: no text box of the framework's over it.
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    setRange(-60.0, 0.0, 0.0);
    setMinValue(static_cast<double>(s->getRangeMin()), juce::sendNotificationAsync, false);
    setMaxValue(static_cast<double>(s->getRangeMax()), juce::sendNotificationAsync, false);
    onValueChange = [this] { thumbsMoved(); };
    startTimer(50);
}

EnvFollModUI::RangeTrigger::~RangeTrigger() { stopTimer(); }

juce::Range<float> EnvFollModUI::RangeTrigger::storedRange(float lo, float hi) noexcept
{
    hi = juce::jmax(lo, hi);
    if (hi == lo)
    {
        // At the top the range widens downwards; anywhere else (the bottom included) upwards.
        if (lo >= 0.0f)
            lo = hi - 1.0f;
        else
            hi = lo + 1.0f;
    }
    return { lo, hi };
}

void EnvFollModUI::RangeTrigger::thumbsMoved()
{
    // Only a user's drag sets the range: loading the source's range into the thumbs writes nothing back.
    if (isMouseButtonDown())
        store();
}

void EnvFollModUI::RangeTrigger::mouseUp(const juce::MouseEvent& e)
{
    juce::Slider::mouseUp(e);
    // The framework announces a thumb's move asynchronously, so the last move of a quick drag is only
    // announced once the button is up: the release stores the range where the thumbs came to rest.
    store();
}

void EnvFollModUI::RangeTrigger::store()
{
    const auto r = storedRange(static_cast<float>(getMinValue()), static_cast<float>(getMaxValue()));
    source->setDetectionRange(r.getStart(), r.getEnd());
    repaint();
}

void EnvFollModUI::RangeTrigger::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId, true));

    const float x = std::abs(source->getShownInputLevel());
    const float db = x > 0.0f && std::isfinite(x) ? juce::jmax(20.0f * std::log10(x), -100.0f) + 60.0f : -40.0f;
    const float level = juce::jlimit(0.0f, 1.0f, db / 60.0f);
    g.setColour(findColour(StyleSheet::raisedColorId, true).withAlpha(0.66f));
    g.fillRect(0.0f, (1.0f - level) * h, w, level * h);

    g.setColour(findColour(StyleSheet::textColorId, true));
    for (const double value : { getMinValue(), getMaxValue() })
    {
        const float p = static_cast<float>(valueToProportionOfLength(value));
        const float y = (1.0f - p) * (h - 4.0f) + 2.0f;
        g.drawLine(2.0f, y, w - 2.0f, y, 2.5f);
    }

    paintShine(g, this);
}
