/*
 * Turns a press into one of three rows of equal height and draws them with the chosen one
 * highlighted. A press notifies the change listeners even when its row was already selected.
 */
#include "ui/account/AccountUI.h"

#include "ui/toolkit/StyleSheet.h"

void AccountUI::SectionSelector::mouseDown(const juce::MouseEvent& e)
{
    const int third = getHeight() / 3;
    // At height 352 a row is 117 high, so y 351 gives 351 / 117 = 3, which is limited to row 2.
    // Below 3 pixels a row would be 0 high, and the test keeps that from being a divisor.
    selected = third > 0 ? juce::jlimit(0, sectionNames.size() - 1, e.y / third) : 0;
    repaint();
    sendChangeMessage();
}

void AccountUI::SectionSelector::paint(juce::Graphics& g)
{
    const int third = getHeight() / 3;
    const auto accent = StyleSheet::paletteColour(*this, StyleSheet::accentColorId, juce::Colours::orange);
    const auto text = StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white);
    g.setFont(17.0f);
    for (int i = 0; i < sectionNames.size(); ++i)
    {
        const int top = i * third;
        if (i == selected)
        {
            g.setColour(
                StyleSheet::paletteColour(*this, StyleSheet::raisedColorId, juce::Colours::grey).withAlpha(0.5f));
            g.fillRect(4, top, getWidth() - 4, third);
            g.setColour(accent);
            g.fillRect(4, top, 10, third);
        }
        g.setColour(i == selected ? accent : text);
        g.drawText(sectionNames[i], 24, top, getWidth(), third, juce::Justification::centredLeft, true);
    }
}
