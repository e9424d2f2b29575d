/*
 * Draws recent output as a glowing line over fading copies of earlier ones. Each paint empties
 * waiting samples into a ring buffer, builds a path from it and draws that onto one of two images,
 * over the dimmed other. The images then change roles. describeFrame keeps the frame signature
 * changing while there is output or a trail left to fade.
 */
#include "ui/analysis/OscScope.h"

#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

OscScope::OscScope(InternalPlugin* p) : plugin(p)
{
    for (auto& image : images)
    {
        image = juce::Image(juce::Image::ARGB, 500, 100, true, juce::SoftwareImageType());
    }
    samples.insertMultiple(0, 0.0f, length);
    setOpaque(true);
    setEdgeFadeEnabled(true);
}

OscScope::~OscScope() = default;

void OscScope::resized()
{
    if (getWidth() < 50 || getHeight() < 50)
        return;
    for (auto& image : images)
    {
        // Rescales rather than recreates, so the trail survives a resize.
        image = image.rescaled(getWidth(), getHeight());
    }
}

void OscScope::describeFrame(FrameSignature& frame)
{
    bool waiting = false;
    if (plugin != nullptr)
        if (auto queue = plugin->getOutputNode().getLockFreeQueue(0); queue != nullptr)
            waiting = queue->getNumReady() > 0;
    frame.add(findColour(StyleSheet::textColorId)).add(findColour(StyleSheet::backgroundColorId));
    // framesPainted grows with each paint, so adding it makes the signature differ from the last.
    // After 64 paints at 0.9 the trail is down to about 0.1 percent.
    if (waiting || framesWithoutOutput < framesToFade)
        frame.add(framesPainted);
}

void OscScope::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId));

    ++framesPainted;
    ++framesWithoutOutput;
    if (plugin != nullptr)
        if (auto queue = plugin->getOutputNode().getLockFreeQueue(0); queue != nullptr && queue->getNumReady() > 0)
        {
            // Wraps round the ring: 950 plus 100 samples gives 50, now the oldest sample and the
            // start of the trace.
            position = (position + queue->readToArray(&samples, position)) % length;
            framesWithoutOutput = 0;
        }

    juce::Path trace;
    // These two points draw nothing but stretch the bounds to 2.8 high, so quiet signals aren't
    // blown up to fit. At a height of 300, a sample of 1 rises about 96 pixels.
    trace.startNewSubPath(0.0f, 1.4f);
    trace.startNewSubPath(0.0f, -1.4f);
    float peak = 0.0f;
    trace.startNewSubPath(0.0f, -samples[position]); // positive values upwards
    for (int i = 0; i < length; ++i)
    {
        const float s = samples[(position + i) % length];
        peak = juce::jmax(peak, s);
        if (i > 0)
            trace.lineTo((float) i, -s);
    }
    peak = juce::jlimit(0.0f, 1.0f, peak);

    const auto bounds = trace.getBounds();
    // Written as a negation so that a NaN width is caught as well.
    if (trace.isEmpty() || ! (bounds.getWidth() >= 0.01f) || std::isnan(bounds.getHeight()))
        return;

    auto& previous = images[drawSecond ? 1 : 0];
    auto& current = images[drawSecond ? 0 : 1];
    const float W = (float) current.getWidth(), H = (float) current.getHeight();
    trace.applyTransform(trace.getTransformToScaleToFit(0.0f, 0.05f * H, W, 0.9f * H, false));

    previous.multiplyAllAlphas(0.9f);
    current.clear(current.getBounds());

    // Silence gives dull, half-bright colours; a peak of 1 gives full saturation and brightness,
    // with the inner hue turned by 0.2.
    const float saturation = 0.1f + 0.9f * peak;
    const auto inner = findColour(StyleSheet::textColorId)
                           .withRotatedHue(0.2f * peak)
                           .withBrightness(0.5f + 0.5f * peak)
                           .withSaturation(saturation);
    const auto outer = findColour(StyleSheet::backgroundColorId)
                           .withMultipliedBrightness(0.5f + 0.5f * peak)
                           .withSaturation(saturation);
    {
        juce::Graphics ig(current);
        ig.drawImageAt(previous, 0, 0);
        ig.setGradientFill(juce::ColourGradient(inner, W / 2.0f, H / 2.0f, outer, 0.0f, H / 2.0f, true));
        ig.strokePath(trace, juce::PathStrokeType(1.1f));
    }
    g.drawImageAt(current, 0, 0);
    drawSecond = ! drawSecond;

    paintShine(g, this);
}
