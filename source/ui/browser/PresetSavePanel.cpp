#include "ui/browser/PresetSavePanel.h"

PresetSavePanel::PresetSavePanel(InternalPlugin* p) : plugin(p) { setSize(defaultWidth, defaultHeight); }

void PresetSavePanel::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
    g.setColour(juce::Colours::white);
    const auto name = plugin != nullptr ? plugin->getCurrentPresetName() : juce::String();
    g.drawText(name.isEmpty() ? juce::String("Save Preset") : "Save " + name, getLocalBounds(),
               juce::Justification::centred);
}
