/*
 * Draws a link's depth slider with the source's live level as a bar along each side. Both the
 * frame description and the paint take the level from getLevel, so a repaint is judged by the same
 * clamped value that gets drawn. Without a source the level is 0 and nothing is painted, not even
 * the slider.
 */
#include "ui/modulation/ModSlider.h"

#include <cmath>

ModSlider::ModSlider(AutoMod::Ptr s) : SyncRepaintProxy(this), source(std::move(s))
{
    setSliderStyle(juce::Slider::LinearVertical);
    setRange(-100.0, 100.0, 0.0);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 100, 20);
    setNumDecimalPlacesToDisplay(0);
    setTextValueSuffix(" %");
    setSliderSnapsToMousePosition(true);
    setDoubleClickReturnValue(true, 0.0);
}

ModSlider::~ModSlider() = default;

float ModSlider::getLevel() const
{
    if (source == nullptr)
        return 0.0f;
    // The display history, not the running state: the audio thread writes the state's outputs.
    const float v = source->getLatestValue();
    // NaN fails both comparisons in jlimit and would reach the drawing coordinates, so non-finite
    // values count as 0.
    return std::isfinite(v) ? juce::jlimit(-1.0f, 1.0f, v) : 0.0f;
}

void ModSlider::describeFrame(FrameSignature& frame)
{
    // The bars' tips are what moves; the slider itself repaints on its own changes.
    frame.addQuantised((double) getLevel() * getHeight() * 0.5);
    if (source != nullptr)
        frame.add(source->getColour());
}

void ModSlider::paint(juce::Graphics& g)
{
    if (source == nullptr)
        return;
    const float v = getLevel();
    const float h = static_cast<float>(getHeight()), w = static_cast<float>(getWidth());
    // With h = 100, a level of 0.5 puts top at 25 and a level of -1 puts it at 100, the bottom
    // edge.
    const float mid = h * 0.5f, top = (1.0f - v) * h * 0.5f;
    const auto colour = source->getColour();
    g.setGradientFill(
        juce::ColourGradient(colour.withAlpha(0.1f), 0.0f, mid, colour.withAlpha(0.66f), 0.0f, top, false));
    g.drawLine(3.0f, mid, 3.0f, top, 4.0f);
    g.drawLine(w - 3.0f, mid, w - 3.0f, top, 4.0f);
    juce::Slider::paint(g);
}
