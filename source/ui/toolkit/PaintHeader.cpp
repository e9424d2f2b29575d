/*
 * Paints title strips into a rectangle the caller supplies, with colours looked up on the
 * component passed in; a null component draws nothing. The colour set last stays on the Graphics
 * afterwards.
 */
#include "ui/toolkit/PaintHeader.h"

#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/TextFit.h"

void paintHeader(juce::Graphics& g, juce::Component* c, juce::String title, juce::Rectangle<float> area, bool)
{
    if (c == nullptr)
        return;
    g.setColour(c->findColour(StyleSheet::headerFillColorId));
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(c->findColour(StyleSheet::headerTextColorId));
    // A header narrower than its title (a panel in a low rack row) shrinks the title, never cuts it.
    TextFit::draw(g, title.toUpperCase(), juce::Font(10.0f, juce::Font::italic), area.reduced(10.0f, 0.0f),
                  juce::Justification::centred);
}

void paintHeader2(juce::Graphics& g, juce::Component* c, juce::String title, juce::Rectangle<float> area)
{
    if (c == nullptr)
        return;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The gradient is radial, centred on the middle of the top edge with half the width as its
    // radius: a strip 200 wide has the raised colour at x + 100 and reaches the panel colour at
    // both top corners.
    g.setGradientFill(juce::ColourGradient(c->findColour(StyleSheet::raisedColorId), x + w / 2.0f, y,
                                           c->findColour(StyleSheet::panelColorId), x, y, true));
    g.fillRect(area);

    g.setColour(c->findColour(StyleSheet::textAccent25ColorId));
    const juce::Rectangle<int> box((int) x, (int) y, (int) w, (int) h);
    TextFit::draw(g, title.toUpperCase(), juce::Font(10.0f, juce::Font::italic), box, juce::Justification::centred);

    g.setColour(c->findColour(StyleSheet::textColorId).withAlpha(0.5f));
    g.drawLine(x, y + h, x + w, y + h, 1.0f);
}
