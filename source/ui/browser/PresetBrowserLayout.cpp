#include "ui/browser/PresetBrowserLayout.h"

PresetBrowserLayout::PresetBrowserLayout(InternalPlugin* p) : plugin(p) { setSize(600, 400); }

void PresetBrowserLayout::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
    g.setColour(juce::Colours::white);
    const auto name = plugin != nullptr ? plugin->getName() : juce::String();
    g.drawText(name + " Presets", getLocalBounds(), juce::Justification::centred);
}
