#include "turntable/deck/TurntableEffectsHost.h"

#include "turntable/deck/Turntable.h"

TurntableEffectsHost::TurntableEffectsHost(Turntable* ownerDeck) : EffectsHost(nullptr), deck(ownerDeck) {}

juce::StringArray TurntableEffectsHost::getListOfControls()
{
    return { "Deck Control", "Loop Roll", "Effects Rack", "Cues", "Scratching", "Slicer" };
}

void TurntableEffectsHost::focus()
{
    if (deck != nullptr)
        deck->focus();
}
