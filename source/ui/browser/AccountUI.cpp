#include "ui/browser/AccountUI.h"

AccountUI::AccountUI(InternalPlugin* p) : plugin(p) { setSize(defaultWidth, defaultHeight); }

void AccountUI::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
    g.setColour(juce::Colours::white);
    g.drawText("My Account", getLocalBounds(), juce::Justification::centred);
}
