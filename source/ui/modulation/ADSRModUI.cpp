#include "ui/modulation/ADSRModUI.h"

ADSRModUI::ADSRModUI(ADSRMod* s) : source(s), graph(s)
{
    setName(s != nullptr ? s->getName() : juce::String());
    addAndMakeVisible(graph);
}

void ADSRModUI::resized() { graph.setBounds(getLocalBounds()); }

// The source's editor factory (declared by the source, so that the engine never includes its view).
juce::Component* ADSRMod::getEditor() { return new ADSRModUI(this); }
