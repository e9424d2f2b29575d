#include "ui/modulation/BlankModUI.h"

BlankModUI::BlankModUI(AutoMod::Ptr s) : source(std::move(s))
{
    setName(source != nullptr ? source->getName() : juce::String());
}

void BlankModUI::paint(juce::Graphics& g)
{
    g.setColour(source != nullptr ? source->getColour() : juce::Colours::grey);
    g.drawText(getName(), getLocalBounds(), juce::Justification::centred);
}

// The source's editor factory (declared by the source, so that the engine never includes its view).
juce::Component* AutoMod::getEditor() { return new BlankModUI(Ptr(this)); }
