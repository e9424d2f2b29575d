#include "ui/modulation/ModKindPlaceholderUI.h"

#include "modulation/sources/AudioMod.h"
#include "modulation/sources/CurveMod.h"
#include "modulation/sources/WaveGenMod.h"

ModKindPlaceholderUI::ModKindPlaceholderUI(AutoMod* s) : source(s)
{
    setName(s != nullptr ? AutoMod::getLabel(s->getType()) : juce::String());
}

void ModKindPlaceholderUI::paint(juce::Graphics& g)
{
    refreshColors();
    auto* s = source.get();
    g.setColour(s != nullptr ? s->getColour() : juce::Colours::grey);
    g.drawText(getName(), getLocalBounds(), juce::Justification::centred, true);
}

// The editor factories of the kinds whose panels come later (declared by the sources, so that the engine
// never includes its views).
juce::Component* WaveGenMod::getEditor() { return new ModKindPlaceholderUI(this); }
juce::Component* AudioMod::getEditor() { return new ModKindPlaceholderUI(this); }
juce::Component* CurveMod::getEditor() { return new ModKindPlaceholderUI(this); }
