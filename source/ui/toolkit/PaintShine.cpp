/*
 * Lays a faint radial gradient over a view, centred on a point that shineCentre derives from the
 * view's size and its place on the screen.
 */
#include "ui/toolkit/PaintShine.h"

#include "ui/toolkit/StyleSheet.h"

#include <cmath>

juce::Point<float> shineCentre(const juce::Component& c)
{
    const int w = c.getWidth(), h = c.getHeight();
    const auto screen = c.getScreenBounds();
    const float sx = (float) screen.getX() + (float) screen.getWidth() / 2.0f;
    const float sy = (float) screen.getY() + (float) screen.getHeight() / 2.0f;

    float mx = sx;
    if (juce::Desktop::getInstance().getDisplays().getDisplayForRect(screen) != nullptr)
    {
        const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect(screen)->totalArea;
        mx = (float) (area.getX() + area.getWidth() / 2);
    }

    // The angle runs clockwise from straight up, and adding pi turns it back towards the light:
    // with sx 500 right of mx and sy at 500 it is 135 degrees, then 315, so up and to the left.
    const float a = std::atan2(sx - mx, -sy);
    // A view of 200 x 100 gets r = 62.5, so a highlight straight above the centre lies 12.5 pixels
    // outside the top edge.
    const float r = 1.25f * (float) juce::jmin(w / 2, h / 2);
    const float cx = (float) (w / 2), cy = (float) (h / 2);
    const float turned = a + juce::MathConstants<float>::pi;
    return { cx + r * std::sin(turned), cy - r * std::cos(turned) };
}

void paintShine(juce::Graphics& g, juce::Component* c)
{
    if (c == nullptr || c->getWidth() < 1 || c->getHeight() < 1)
        return;

    const int w = c->getWidth(), h = c->getHeight();
    const auto s = c->findColour(StyleSheet::raisedColorId).interpolatedWith(juce::Colours::white, 0.33f);
    const auto p = shineCentre(*c);
    const float R = 0.9f * (float) juce::jmax(w / 2, h / 2);

    juce::ColourGradient gradient(s.withAlpha(0.05f), p, s.withAlpha(0.05f).withBrightness(0.0f).withRotatedHue(0.2f),
                                  p.translated(R, R), true);
    // Both inner stops have alpha 0, which leaves a clear ring between the pale centre and the
    // black rim.
    gradient.addColour(0.4, s.withAlpha(0.0f).withRotatedHue(0.1f));
    gradient.addColour(0.6, s.withAlpha(0.0f).withRotatedHue(0.15f));
    g.setGradientFill(gradient);
    g.fillRect(c->getLocalBounds());
}
