/*
 * Paints tree triangles, window corners and frames, and table headers, and measures tab buttons.
 * The methods keep no state between calls and do not depend on each other, so they can be called
 * in any order. The painters take their colours from the style sheet, except for the tree
 * triangle, which derives its colour from the background passed in.
 */
#include "ui/toolkit/StyleSheet.h"

namespace
{
// The height of the sort arrow's tip as a fraction of the header, from the top. The base lies at
// one minus this, so a value below a half points up and one above it points down.
constexpr float forwardsSortHeight = 0.35f, backwardsSortHeight = 0.65f;

// Column names come from code ("volume", "User_Name"); the header shows them as titles.
juce::String columnTitle(const juce::String& name)
{
    // The one name with a title of its own, in any case. Others only get a capital first letter,
    // so "volume" becomes "Volume", underscores stay, and an empty name stays empty.
    if (name.equalsIgnoreCase("User_Name"))
        return "User";
    return name.substring(0, 1).toUpperCase() + name.substring(1);
}
} // namespace

//==== Trees =============================================================================================
void StyleSheet::drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area,
                                          juce::Colour backgroundColour, bool isOpen, bool isMouseOver)
{
    // Takes the middle half of the height and 2 pixels off each side: an area of 16 by 20 gives a
    // box of 12 by 10. The lower limits turn a too narrow area into an empty box.
    const juce::Rectangle<float> box(area.getX() + 2.0f, area.getY() + area.getHeight() / 4.0f,
                                     juce::jmax(area.getWidth() - 4.0f, 0.0f),
                                     juce::jmax(area.getHeight() / 2.0f, 0.0f));
    if (box.isEmpty())
        return;

    // Built in a unit square, pointing down when open and right when closed, then scaled evenly
    // into the box. In a box of 12 by 10 it is 10 by 10.
    juce::Path triangle;
    if (isOpen)
        triangle.addTriangle(0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        triangle.addTriangle(0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    // Full contrast gives black or white, and setting the brightness to a half turns either into
    // mid grey, so only the opacity shows that the mouse is over it.
    g.setColour(backgroundColour.contrasting(1.0f).withAlpha(isMouseOver ? 0.8f : 0.5f).withBrightness(0.5f));
    g.fillPath(triangle, triangle.getTransformToScaleToFit(box, true));
}

//==== Windows ===========================================================================================
void StyleSheet::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    // The triangle stays 2 pixels clear of the right and bottom edges, so a smaller area has no
    // room for it.
    if (w <= 2 || h <= 2)
        return;
    const auto right = static_cast<float>(w - 2), bottom = static_cast<float>(h - 2);
    juce::Path corner;
    corner.addTriangle(0.0f, bottom, right, bottom, right, 0.0f);
    g.setColour(findColour(textColorId).withAlpha(0.15f));
    g.fillPath(corner);
}

// A line along the inside edge of the frame.
void StyleSheet::drawResizableFrame(juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border.isEmpty() || w <= 0 || h <= 0)
        return;
    const auto inner = border.subtractedFrom(juce::Rectangle<int>(w, h));
    // Restores the clip region on return; without it, whatever is painted next would still be shut
    // out of the inner area.
    const juce::Graphics::ScopedSaveState state(g);
    g.excludeClipRegion(inner);
    g.setColour(findColour(backgroundColorId));
    // Growing the inner area by one puts the line just outside it, on the border: for 100 by 80
    // with a border of 4, it runs around a rectangle of 94 by 74 at (3, 3).
    g.drawRect(inner.expanded(1), 1);
}

int StyleSheet::getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth)
{
    const juce::Font font(0.6f * static_cast<float>(tabDepth));
    const auto textWidth = font.getStringWidth(button.getButtonText().trim());
    // The 20 pixels are added after the limits, so a tab depth of 30 gives widths from 80 to 260,
    // not 60 to 240.
    return juce::jlimit(2 * tabDepth, 8 * tabDepth, textWidth + 2 * getTabButtonOverlap(tabDepth)) + 20;
}

//==== Table headers =====================================================================================
void StyleSheet::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto w = static_cast<float>(header.getWidth()), h = static_cast<float>(header.getHeight());
    if (w <= 0.0f || h <= 0.0f)
        return;
    g.setGradientFill(juce::ColourGradient::vertical(findColour(panelColorId), 0.0f, findColour(raisedColorId), h));
    g.fillAll();
    g.setColour(findColour(panelColorId));
    g.drawLine(0.0f, h, w, h);
}

void StyleSheet::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                       int, int width, int height, bool, bool, int columnFlags)
{
    if (width <= 0 || height <= 0)
        return;

    g.setFont(juce::Font(13.0f, juce::Font::italic));
    g.setColour(getPalette().text.withMultipliedAlpha(0.5f));
    g.drawText(columnTitle(columnName), 4, 4, width - 8, height - 8, juce::Justification::centredLeft, false);

    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        // If both flags are set, forwards wins.
        const auto f = forwards ? forwardsSortHeight : backwardsSortHeight;
        const auto w = static_cast<float>(width), h = static_cast<float>(height);
        // The arrow starts one header height from the right edge and is half a height wide. At 120
        // by 20, sorted forwards, its base runs from x = 100 to 110 at y = 13 and its tip is at
        // (105, 7).
        const auto left = w - h;
        juce::Path arrow;
        arrow.addTriangle(left, h - f * h, left + h / 4.0f, f * h, left + h / 2.0f, h - f * h);
        g.setColour(getPalette().accent);
        g.fillPath(arrow);
    }

    g.setColour(findColour(panelColorId));
    // The separator uses the column's last pixel, so it stays inside this column, and stops 3
    // pixels short of the top and bottom.
    g.drawVerticalLine(width - 1, 3.0f, static_cast<float>(height - 3));
}
