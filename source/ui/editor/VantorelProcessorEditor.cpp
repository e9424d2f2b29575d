// The main processor's editor and screen, defined beside the views so that the engine never includes them.
#include "turntable/VantorelProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/turntable/VantorelEditor.h"

juce::Component* VantorelProcessor::createNativeUI() { return new VantorelEditor(this); }

juce::AudioProcessorEditor* VantorelProcessor::createEditor()
{
    getSharedData().refreshStyleSheet();
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        sheet->buildColors(juce::Colours::seagreen.withBrightness(0.12f));
    auto* content = createNativeUI();
    auto* editor = new AP_Editor(content, this);
    auto* screen = dynamic_cast<VantorelEditor*>(content);
    if (screen == nullptr)
        return editor;

    // The deck's mode controls belong to the screen but stand in the toolbar row, each as it is shown.
    auto& frame = editor->layout;
    for (auto* item : screen->getToolbarItems())
    {
        frame.extraItems.add(item);
        frame.addChildComponent(item);
        frame.resized();
    }
    return editor;
}
