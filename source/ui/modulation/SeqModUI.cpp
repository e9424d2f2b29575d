#include "ui/modulation/SeqModUI.h"

SeqModUI::SeqModUI(SeqMod* s) : source(s) { setName(s != nullptr ? s->getName() : juce::String()); }

void SeqModUI::paint(juce::Graphics& g)
{
    auto* s = source.get();
    const int width = getWidth();
    if (s == nullptr || width <= 1)
        return;

    const float h = static_cast<float>(getHeight());
    auto yOf = [h](float v) { return (1.0f - (v + 1.0f) * 0.5f) * h; };
    juce::Path sequence;
    for (int x = 0; x < width; ++x)
    {
        const float y = yOf(s->getAutoVal(static_cast<float>(x) / static_cast<float>(width)));
        if (x == 0)
            sequence.startNewSubPath(0.0f, y);
        else
            sequence.lineTo(static_cast<float>(x), y);
    }
    g.setColour(s->getColour());
    g.strokePath(sequence, juce::PathStrokeType(1.5f));

    g.setColour(juce::Colours::white);
    g.drawVerticalLine(static_cast<int>(s->getCurrentPercentage() * static_cast<float>(width)), 0.0f, h);
}

// The source's editor factory (declared by the source, so that the engine never includes its view).
juce::Component* SeqMod::getEditor() { return new SeqModUI(this); }
