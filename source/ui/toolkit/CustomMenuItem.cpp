/*
 * Paints one popup menu row in layers: first the translucent bands for hover and selection, then
 * the content. An empty name gives the icon alone, an icon path without length the name alone, and
 * otherwise the icon sits left of the name. Positions follow from the row's current size, not from
 * the ideal one.
 */
#include "ui/toolkit/CustomMenuItem.h"

#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/TextFit.h"

// Passing true to the base lets a click on the item trigger it and close the menu.
CustomMenuItem::CustomMenuItem(const juce::DrawablePath& iconIn, const juce::String& name, bool selected)
    : juce::PopupMenu::CustomComponent(true), itemName(name), isSelected(selected)
{
    icon.setPath(iconIn.getPath());
    icon.setFill(iconIn.getFill());
    icon.setStrokeFill(iconIn.getStrokeFill());
    icon.setStrokeThickness(1.0f);
}

void CustomMenuItem::getIdealSize(int& width, int& height)
{
    width = idealWidth;
    height = idealHeight;
}

void CustomMenuItem::paint(juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto font = StyleSheet::getFont({ 12.0f, juce::Font::plain }, StyleSheet::standardKerning);
    const auto highlight = StyleSheet::paletteColour(*this, StyleSheet::outlineColorId, juce::Colours::grey);
    const auto text = StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white);
    const juce::Rectangle<float> band(2.0f, 2.0f, (float) (w - 4), (float) (h - 4));

    if (isMouseOver() || isItemHighlighted())
    {
        g.setColour(highlight.withAlpha(0.5f));
        g.fillRect(band);
    }
    // Both bands may be painted: the current choice under the mouse shows two half-opaque layers
    // blended.
    if (isSelected)
    {
        g.setColour(highlight.withRotatedHue(0.15f).withAlpha(0.5f));
        g.fillRect(band);
    }

    if (itemName.isEmpty())
    {
        icon.drawWithin(g, { 10.0f, 3.0f, (float) juce::jmax(w - 20, 0), (float) juce::jmax(h - 6, 0) },
                        juce::RectanglePlacement::stretchToFit, 1.0f);
        return;
    }

    g.setColour(text);
    if (icon.getPath().getLength(juce::AffineTransform(), 0.6f) == 0.0f)
    {
        TextFit::draw(g, itemName, font, juce::Rectangle<int>(4, 4, w - 8, h - 8), juce::Justification::centredLeft);
        return;
    }
    // In a row 25 high the icon fits a 21 x 17 box with its proportions kept, and the name starts
    // at x = 29.
    icon.drawWithin(g, { 2.0f, 4.0f, (float) (h - 4), (float) (h - 8) },
                    juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid, 1.0f);
    g.setColour(text);
    TextFit::draw(g, itemName, font, juce::Rectangle<int>(h + 4, 0, w - h - 4, h), juce::Justification::centredLeft);
}
