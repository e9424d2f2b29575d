#include "ui/toolkit/PaintHeader.h"

#include "ui/toolkit/StyleSheet.h"

void paintHeader(juce::Graphics& g, juce::Component* c, juce::String title, juce::Rectangle<float> area, bool)
{
    if (c == nullptr)
        return;
    g.setColour(c->findColour(StyleSheet::headerFillColorId));
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(c->findColour(StyleSheet::headerTextColorId));
    g.setFont(juce::Font(10.0f, juce::Font::italic));
    g.drawText(title.toUpperCase(), area.reduced(10.0f, 0.0f), juce::Justification::centred, false);
}

void paintHeader2(juce::Graphics& g, juce::Component* c, juce::String title, juce::Rectangle<float> area)
{
    if (c == nullptr)
        return;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setGradientFill(juce::ColourGradient(c->findColour(StyleSheet::raisedColorId), x + w / 2.0f, y,
                                           c->findColour(StyleSheet::panelColorId), x, y, true));
    g.fillRect(area);

    g.setColour(c->findColour(StyleSheet::textAccent25ColorId));
    g.setFont(juce::Font(10.0f, juce::Font::italic));
    const juce::Rectangle<int> box((int) x, (int) y, (int) w, (int) h);
    g.drawText(title.toUpperCase(), box, juce::Justification::centred, true);

    g.setColour(c->findColour(StyleSheet::textColorId).withAlpha(0.5f));
    g.drawLine(x, y + h, x + w, y + h, 1.0f);
}
