/*
 * Shows the shape value as a preset name over a rise-and-fall curve and edits it with the mouse. A
 * press on the label strip steps to the next preset and starts no drag. A press below it stores
 * the starting value, and drag events set that start plus the pointer's movement until release.
 * The value itself stays in the source's parameter, which paint reads each time.
 */
#include "ui/modulation/AudioModUI.h"

#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/StyleSheet.h"

AudioModUI::ShapeControl::ShapeControl(AudioMod* s) : source(s)
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

float AudioModUI::ShapeControl::nearestPreset(float shape) noexcept
{
    float best = -100.0f;
    // The strict comparison keeps the earlier preset on a tie: -50 stays at -100.
    for (float preset : { 0.0f, 100.0f })
        if (std::abs(shape - preset) < std::abs(shape - best))
            best = preset;
    return best;
}

float AudioModUI::ShapeControl::nextPreset(float shape) noexcept
{
    const float nearest = nearestPreset(shape);
    // A value between presets steps on from its nearest one: 30 counts as 0 and goes to 100.
    return nearest < -50.0f ? 0.0f : (nearest < 50.0f ? 100.0f : -100.0f);
}

juce::String AudioModUI::ShapeControl::presetName(float shape)
{
    const float nearest = nearestPreset(shape);
    return nearest < -50.0f ? "Punch" : (nearest < 50.0f ? "Smooth" : "Bloom");
}

float AudioModUI::ShapeControl::peakOffset(float shape, float gw) noexcept
{
    const float x = shape / 100.0f;
    // The floors keep the peak strictly inside the graph, so paint can divide by the share on
    // either side of it. A shape of 50 gives 0.75 / (0.75 + 0.25), three quarters across.
    const float attack = juce::jmax((x + 1.0f) / 2.0f, 0.001f);
    const float release = juce::jmax((1.0f - x) / 2.0f, 0.001f);
    return attack / (attack + release) * gw;
}

void AudioModUI::ShapeControl::mouseDown(const juce::MouseEvent& e)
{
    auto& shape = source->getShapeParam();
    if (e.position.y <= (float) labelHeight)
    {
        shape.setParamValue(nextPreset(shape.getParamValue()));
        repaint();
        return;
    }
    dragStartValue = shape.getValue();
    // Must be set before the mouseDrag call below, which returns at once without it.
    dragging = true;
    setMouseCursor(juce::MouseCursor::NoCursor);
    mouseDrag(e);
}

void AudioModUI::ShapeControl::mouseDrag(const juce::MouseEvent& e)
{
    if (! dragging || getWidth() < 10 || getHeight() < 10)
        return;
    // The control's full width sweeps the full range.
    const float moved = (e.position.x - e.mouseDownPosition.x) / (float) getWidth();
    // Measured from the press and not from the last event, so rounding does not add up: 50 pixels
    // on a width of 200 add 0.25.
    source->getShapeParam().updateValue(juce::jlimit(0.0f, 1.0f, dragStartValue + moved), true, 0.0);
    repaint();
}

void AudioModUI::ShapeControl::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void AudioModUI::ShapeControl::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 10 || h < 10)
        return;

    const float s = source->getShapeParam().getParamValue();
    const auto text = findColour(StyleSheet::textColorId);
    g.setColour(text);
    g.setFont(StyleSheet::getFont({ 11.0f, juce::Font::italic }, StyleSheet::standardKerning));
    g.drawText(presetName(s), 0, 0, w, labelHeight, juce::Justification::centred, true);

    const float gw = (float) (w - 8), gh = (float) (h - 28);
    if (gw >= 4.0f && gh >= 4.0f)
    {
        const float pk = peakOffset(s, 1.0f);
        const float rf = 1.0f - pk;
        juce::Path envelope;
        for (int k = 0; k <= 40; ++k)
        {
            const float t = (float) k / 40.0f;
            const float e = juce::jlimit(0.0f, 1.0f, t < pk ? t / pk : 1.0f - (t - pk) / rf);
            const juce::Point<float> p(4.0f + t * gw, 24.0f + gh - e * gh);
            if (k == 0)
                envelope.startNewSubPath(p);
            else
                envelope.lineTo(p);
        }
        g.strokePath(envelope, juce::PathStrokeType(1.25f));
        g.setColour(text.withAlpha(0.25f));
        g.fillRect(4.0f + pk * gw - 0.5f, 24.0f, 1.0f, gh);
    }

    paintShine(g, this);
}
