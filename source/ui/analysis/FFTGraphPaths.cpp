/*
 * Supplies the spectrum's default colours and the geometry of a bevel that shifts with a
 * component's place on its monitor. getBevelPath builds the shape in the component's own units and
 * then moves it by a fraction of what offsetFromMonitorCentre returns.
 */
#include "ui/analysis/FFTGraphPaths.h"

juce::ColourGradient buildSpectrumGradient()
{
    const auto base = juce::Colours::purple.withSaturation(0.7f).withBrightness(0.65f);
    juce::ColourGradient gradient(base.withAlpha(0.0f), 0.0f, 0.0f, base.withRotatedHue(0.95f).withAlpha(0.0f), 500.0f,
                                  0.0f, false);
    // These four stops are opaque, so the fades to transparent fill the first and last fifth, x 0
    // to 100 and 400 to 500.
    for (int i = 1; i <= 4; ++i)
        gradient.addColour(0.2 * i, base.withRotatedHue(0.2f * (float) i));
    return gradient;
}

juce::Point<float> offsetFromMonitorCentre(const juce::Component& c)
{
    const auto screen = c.getScreenBounds();
    const auto centre = screen.toFloat().getCentre();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(screen))
        return centre - display->totalArea.toFloat().getCentre();
    return {};
}

juce::Path getBevelPath(juce::Component* c, Edge edge, float)
{
    juce::Path p;
    if (c == nullptr)
        return p;

    // Screen bounds include the component's scaling; dividing it out gives its own size, 600 on
    // screen at factor 2 being 300. The lower limit prevents division by zero.
    const float scale = juce::jmax(0.0001f, juce::Component::getApproximateScaleFactorForComponent(c));
    const auto screen = c->getScreenBounds();
    const float w = (float) screen.getWidth() / scale, h = (float) screen.getHeight() / scale;

    switch (edge)
    {
        case topEdge:
            p.startNewSubPath(-2.0f, -2.0f);
            p.lineTo(w + 2.0f, -2.0f);
            p.lineTo(w - 2.0f, 2.0f);
            p.lineTo(2.0f, 2.0f);
            break;
        case bottomEdge:
            p.startNewSubPath(-2.0f, h + 2.0f);
            p.lineTo(w + 2.0f, h + 2.0f);
            p.lineTo(w - 2.0f, h - 2.0f);
            p.lineTo(2.0f, h - 2.0f);
            break;
        case leftEdge:
            p.startNewSubPath(-2.0f, -2.0f);
            p.lineTo(-2.0f, h + 2.0f);
            p.lineTo(2.0f, h - 2.0f);
            p.lineTo(2.0f, 2.0f);
            break;
        case rightEdge:
            p.startNewSubPath(w + 2.0f, h + 2.0f);
            p.lineTo(w + 2.0f, -2.0f);
            p.lineTo(w - 2.0f, 2.0f);
            p.lineTo(w - 2.0f, h - 2.0f);
            break;
    }
    p.closeSubPath();

    if (screen.getWidth() > 0)
    {
        // Both axes are divided by the width: 240 right of the monitor's centre at 600 wide shifts
        // the bevel 0.4 to the left.
        const auto offset = offsetFromMonitorCentre(*c) / (float) screen.getWidth();
        p.applyTransform(juce::AffineTransform::translation(-offset.x, -offset.y));
    }
    return p;
}
