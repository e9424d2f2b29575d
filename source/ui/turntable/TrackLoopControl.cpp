/*
 * Offers loop lengths as a row of cells between two arrows and loops for as long as a cell is
 * held. Pressing a cell sets the trigger parameter to 1 and writes the cell's length, dragging
 * rewrites the length, and releasing sets the trigger back to 0. The arrows change only minLength,
 * which moves the range of lengths on show. Mouse handling and painting both take their geometry
 * from cellCount and cellWidth, so the cell drawn and the cell hit agree.
 */
#include "ui/turntable/TrackLoopControl.h"

#include "ui/toolkit/StyleSheet.h"

#include <cmath>

TrackLoopControl::TrackLoopControl(MidiParam* length, MidiParam* trigger) : lengthParam(length), triggerParam(trigger)
{
    setOpaque(true);
    // paint chooses highlights by isMouseOver, so the mouse entering or leaving has to cause a
    // redraw.
    setRepaintsOnMouseActivity(true);
    if (length != nullptr)
        length->addChangeListener(this);
    if (trigger != nullptr)
        trigger->addChangeListener(this);
}

TrackLoopControl::~TrackLoopControl()
{
    // Tested again because the constructor accepts null for either parameter.
    if (auto* p = lengthParam.get())
        p->removeChangeListener(this);
    if (auto* p = triggerParam.get())
        p->removeChangeListener(this);
}

// One cell per 15 pixels between the arrows, at least one and at most maxCells. 100 pixels give 6
// cells of about 16.7 if maxCells allows; 10 pixels still give one. With no room between the
// arrows it returns 0, and cellWidth then gives 0 too, so callers test the count before dividing.
int TrackLoopControl::cellCount(int width) noexcept
{
    if (width <= 2 * arrowWidth)
        return 0;
    return juce::jmax(1, juce::jmin((width - 2 * arrowWidth) / 15, maxCells));
}

float TrackLoopControl::cellWidth(int width) noexcept
{
    const int n = cellCount(width);
    return n > 0 ? (float) (width - 2 * arrowWidth) / (float) n : 0.0f;
}

// Tries shortestLength and its doublings in turn, so "1/8", the fourth label, stands for 8 times
// shortestLength. Doubling a float is exact, which lets == work; a length between two steps gets
// an empty label.
juce::String TrackLoopControl::lengthLabel(float measures)
{
    static const char* const labels[] = { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16" };
    float length = shortestLength;
    for (const auto* label : labels)
    {
        if (measures == length)
            return label;
        length *= 2.0f;
    }
    return {};
}

void TrackLoopControl::mouseDown(const juce::MouseEvent& e)
{
    const int w = getWidth(), n = cellCount(w);
    if (n == 0)
        return;
    const int x = e.getPosition().x;
    if (x < arrowWidth)
    {
        if (minLength > shortestLength)
            minLength *= 0.5f;
    }
    else if (x <= w - arrowWidth)
    {
        // The right arrow's first pixel still belongs to the last cell.
        const int k = juce::jmin(n - 1, (int) ((float) (x - arrowWidth) / cellWidth(w)));
        if (auto* trigger = triggerParam.get())
            trigger->setParamValue(1.0f);
        if (auto* length = lengthParam.get())
            length->setParamValue(lengthOfCell(k));
    }
    else if (lengthOfCell(n - 1) < longestLength)
    {
        minLength *= 2.0f;
    }
    repaint();
}

// The cast truncates towards zero: with 20-pixel cells, 15 pixels left of the row is still cell 0,
// and 25 pixels left is cell -1.
void TrackLoopControl::mouseDrag(const juce::MouseEvent& e)
{
    const int w = getWidth();
    if (cellCount(w) == 0)
        return;
    // Beyond the row the exponent keeps counting, so lengths outside the shown cells can be reached.
    const auto k = (int) ((float) (e.getPosition().x - arrowWidth) / cellWidth(w));
    if (auto* length = lengthParam.get())
        length->setParamValue(lengthOfCell(k));
    repaint();
}

void TrackLoopControl::mouseUp(const juce::MouseEvent&)
{
    // Runs wherever the release happens, since JUCE sends it to the component that was pressed;
    // leaving the control mid-drag still ends the loop.
    if (auto* trigger = triggerParam.get())
        trigger->setParamValue(0.0f);
}

void TrackLoopControl::paintCells(juce::Graphics& g, int w, int h)
{
    const int n = cellCount(w);
    const float c = cellWidth(w);
    // Stands for "no parameter": no cell has a negative length, so none is marked as current.
    const float current = lengthParam != nullptr ? lengthParam->getParamValue() : -1.0f;
    const bool rolling = triggerParam != nullptr && triggerParam->getParamValue() != 0.0f;
    const auto text = findColour(StyleSheet::textColorId);
    const auto accent = findColour(StyleSheet::accentColorId);
    g.setFont(juce::Font(11.0f));

    for (int i = 0; i < n; ++i)
    {
        const float length = lengthOfCell(i);
        // Computed from i each time so that rounding doesn't add up: with cells of 16.7 pixels,
        // cell 5 starts 83 pixels into the row, not 80.
        const int left = (int) ((float) arrowWidth + (float) i * c);
        const juce::Rectangle<float> cell((float) left, 4.0f, (float) (int) c, (float) (h - 8));
        auto labelColour = text;
        if (length == current)
        {
            if (rolling)
            {
                g.setColour(accent.withBrightness(0.1f));
                g.fillRoundedRectangle(cell, 6.0f);
                g.setColour(accent.withBrightness(1.0f));
                g.drawRoundedRectangle(cell, 6.0f, 1.0f);
                labelColour = accent;
            }
            else
            {
                g.setColour(text.withAlpha(0.3f));
                if (isMouseOver())
                    g.fillRoundedRectangle(cell, 6.0f);
                else
                    g.drawRoundedRectangle(cell, 6.0f, 1.0f);
            }
        }
        g.setColour(labelColour);
        g.drawFittedText(lengthLabel(length), left, 0, (int) c, h, juce::Justification::centred, 1, 1.0f);
    }
}

void TrackLoopControl::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 30 || h < 30)
        return;
    g.fillAll(findColour(StyleSheet::backgroundColorId));

    const auto text = findColour(StyleSheet::textColorId);
    const auto middle = (float) h / 2.0f;
    g.setColour(text);
    g.drawArrow({ (float) arrowWidth, middle, 0.0f, middle }, 0.0f, 10.0f, 10.0f);
    g.drawArrow({ (float) (w - arrowWidth), middle, (float) w, middle }, 0.0f, 10.0f, 10.0f);

    if (isMouseOver())
    {
        const int mouseX = getMouseXYRelative().x;
        g.setColour(text.withAlpha(0.3f));
        if (mouseX < arrowWidth + 1)
            g.fillRect(0, 0, arrowWidth, h);
        else if (mouseX > w - arrowWidth)
            g.fillRect(w - arrowWidth, 0, arrowWidth, h);
    }

    // From 30 to 49 pixels wide, only the arrows and the frame are drawn.
    if (w >= 50)
        paintCells(g, w, h);

    // Drawn last so that the arrow highlights don't cover the frame.
    g.setColour(findColour(StyleSheet::outlineColorId));
    g.drawRect(0, 0, w, h, 1);
}
