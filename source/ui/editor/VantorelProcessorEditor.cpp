// The main processor's editor and screen, defined beside the views so that the engine never includes them.
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/editor/AP_Editor.h"
#include "ui/editor/MainScreenStandIn.h"

juce::Component* VantorelProcessor::createNativeUI()
{
    return new MainScreenStandIn(&getTurntableManager().getFocusedItem());
}

juce::AudioProcessorEditor* VantorelProcessor::createEditor()
{
    getSharedData().refreshStyleSheet();
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        sheet->buildColors(juce::Colours::seagreen.withBrightness(0.12f));
    return new AP_Editor(createNativeUI(), this);
}
