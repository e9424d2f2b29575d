#include "ui/browser/PresetSavePanel.h"

#include "ui/account/UserInfoBox.h"

PresetSavePanel::PresetSavePanel(InternalPlugin* p)
    : plugin(p), userCard(std::make_unique<UserInfoBox>(juce::SharedResourcePointer<MySharedData>()->getUserId()))
{
    addAndMakeVisible(*userCard);
    setSize(defaultWidth, defaultHeight);
}

PresetSavePanel::~PresetSavePanel() = default;

void PresetSavePanel::resized() { userCard->setBounds(getLocalBounds().removeFromBottom(cardHeight)); }

void PresetSavePanel::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
    g.setColour(juce::Colours::white);
    const auto name = plugin != nullptr ? plugin->getCurrentPresetName() : juce::String();
    g.drawText(name.isEmpty() ? juce::String("Save Preset") : "Save " + name,
               getLocalBounds().withTrimmedBottom(cardHeight), juce::Justification::centred);
}
