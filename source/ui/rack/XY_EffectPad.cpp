/*
 * Draws two parameters as a dot with a glow around it. refreshGraph() clamps the values, turns
 * them into a point and a colour with the two static helpers, and paints into the base class's
 * image.
 */
#include "ui/rack/XY_EffectPad.h"

#include "ui/rack/PanelColours.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

juce::Point<float> XY_EffectPad::pointFor(float x, float y, int width, int height)
{
    // Y is flipped because pixels count downwards: (0.25, 0.75) on a 200 by 100 pad lands at (50,
    // 25).
    return { x * (float) width, (1.0f - y) * (float) height };
}

juce::Colour XY_EffectPad::colourFor(juce::Colour accent, float x, float y)
{
    return accent.withRotatedHue(0.3f + 0.2f * x + 0.1f * y);
}

void XY_EffectPad::describeGraph(FrameSignature& frame)
{
    for (auto* p : { getParamX(), getParamY() })
        frame.add(p != nullptr ? p->getValue() : 0.0f);
}

void XY_EffectPad::refreshGraph()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    refreshColors();
    const int w = getWidth(), h = getHeight();
    auto& image = getDrawingImage();
    juce::Graphics g(image);
    // Lets the drawing below use the pad's own coordinates whatever the image's size; jmax avoids
    // dividing by zero on an empty pad.
    g.addTransform(juce::AffineTransform::scale((float) image.getWidth() / (float) juce::jmax(1, w),
                                                (float) image.getHeight() / (float) juce::jmax(1, h)));
    g.fillAll(PanelColours::find(*this, StyleSheet::deepBackgroundColorId));

    auto* px = getParamX();
    auto* py = getParamY();
    // A missing parameter counts as 0, so with neither the dot sits at the bottom left.
    const float x = px != nullptr ? juce::jlimit(0.0f, 1.0f, px->getValue()) : 0.0f;
    const float y = py != nullptr ? juce::jlimit(0.0f, 1.0f, py->getValue()) : 0.0f;
    const auto point = pointFor(x, y, w, h);
    const auto c = colourFor(PanelColours::find(*this, StyleSheet::accentColorId), x, y);

    // Radial: it fades to a tenth of the opacity at the distance of the top-left corner.
    g.setGradientFill(juce::ColourGradient(c, point.x, point.y, c.withAlpha(0.1f), 0.0f, 0.0f, true));
    g.fillAll();
    const juce::Rectangle<float> dot(point.x - 2.0f, point.y - 2.0f, 4.0f, 4.0f);
    g.setColour(c.withAlpha(0.5f));
    g.fillEllipse(dot);
    g.setColour(c);
    g.drawEllipse(dot, 1.0f);
}
