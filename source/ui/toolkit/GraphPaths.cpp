/*
 * Turns a graph's curve into the closed shape under it and derives the colours that fill and
 * stroke it.
 */
#include "ui/toolkit/GraphPaths.h"

#include <cmath>

namespace GraphPaths
{
juce::Path areaUnder(const juce::Path& curve, float baseY)
{
    juce::Path area;
    areaUnder(curve, baseY, area);
    return area;
}

void areaUnder(const juce::Path& curve, float baseY, juce::Path& area)
{
    area.clear();
    // The area is cleared before this test, so an empty curve leaves an empty area and not the
    // shape of the frame before.
    if (curve.isEmpty())
        return;

    const auto bounds = curve.getBounds();
    area.startNewSubPath(bounds.getX(), baseY);
    juce::Path::Iterator it(curve);
    bool started = false;
    while (it.next())
    {
        using E = juce::Path::Iterator::PathElementType;
        if (it.elementType == E::startNewSubPath)
        {
            // A second start ends the walk, so pieces after the first add nothing to the outline.
            if (started)
                break;
            started = true;
            area.lineTo(it.x1, it.y1);
        }
        else if (it.elementType == E::lineTo)
            area.lineTo(it.x1, it.y1);
        else if (it.elementType == E::quadraticTo)
            area.quadraticTo(it.x1, it.y1, it.x2, it.y2);
        else if (it.elementType == E::cubicTo)
            area.cubicTo(it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
        else if (it.elementType == E::closePath)
            break;
    }
    area.lineTo(bounds.getRight(), baseY);
    area.closeSubPath();
}

juce::Colour halfTurnedBrightness(juce::Colour c)
{
    // A brightness of 0.8 becomes 1.3 and then 0.3, while 0.3 becomes 0.8; the result stays below
    // 1.
    float b = c.getBrightness() + 0.5f;
    b -= std::floor(b);
    return c.withBrightness(b);
}

juce::ColourGradient centreLitGradient(juce::Colour fill, int w, int h)
{
    // The last argument makes it radial: its radius runs from the centre to the corner at 0, 0.
    juce::ColourGradient gradient(fill, (float) w / 2.0f, (float) h / 2.0f, fill.withRotatedHue(0.2f).withAlpha(0.2f),
                                  0.0f, 0.0f, true);
    gradient.addColour(0.7, fill.withAlpha(0.8f));
    return gradient;
}
} // namespace GraphPaths
