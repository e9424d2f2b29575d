#include "ui/modulation/ADSRModUI.h"

ADSRModUI::ADSRModUI(ADSRMod* s) : source(s) { setName(s != nullptr ? s->getName() : juce::String()); }

void ADSRModUI::paint(juce::Graphics& g)
{
    auto* s = source.get();
    if (s == nullptr)
        return;

    // The input level as a bar, the trigger level as a line across it.
    const auto area = getLocalBounds().toFloat();
    const float level = juce::jlimit(0.0f, 1.0f, s->getLastInputLevel());
    const float trigger = juce::jlimit(0.0f, 1.0f, s->getTriggerLevel());
    g.setColour(s->getColour().withAlpha(0.6f));
    g.fillRect(area.withTrimmedTop(area.getHeight() * (1.0f - level)));
    g.setColour(juce::Colours::white);
    g.drawHorizontalLine(static_cast<int>(area.getHeight() * (1.0f - trigger)), area.getX(), area.getRight());
}

// The source's editor factory (declared by the source, so that the engine never includes its view).
juce::Component* ADSRMod::getEditor() { return new ADSRModUI(this); }
