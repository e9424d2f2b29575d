/*
 * Follows the desktop's keyboard focus from construction to destruction and paints the last
 * tooltip it accepted.
 */
#include "ui/toolkit/HelpWindow.h"

HelpWindow::HelpWindow() { juce::Desktop::getInstance().addFocusChangeListener(this); }

HelpWindow::~HelpWindow() { juce::Desktop::getInstance().removeFocusChangeListener(this); }

void HelpWindow::globalFocusChanged(juce::Component* focused)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*>(focused))
    {
        const auto tip = client->getTooltip();
        // An empty tip, an unset hook or a process in the background leaves the earlier text on
        // show.
        if (tip.isNotEmpty() && isForeground && isForeground())
            text = tip;
    }
    repaint();
}

void HelpWindow::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::backgroundColorId, true));
    g.setColour(findColour(StyleSheet::textColorId, true));
    g.setFont(juce::Font(15.0f));
    g.drawMultiLineText(text, 10, 20, getWidth() - 20, juce::Justification::left);
}
