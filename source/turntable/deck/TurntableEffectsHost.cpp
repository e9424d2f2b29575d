/*
 * Names a deck's control panels and leaves the building of panels and rows to the view tables.
 */
#include "turntable/deck/TurntableEffectsHost.h"

#include "framework/fx/RackViews.h"
#include "turntable/deck/Turntable.h"

TurntableEffectsHost::TurntableEffectsHost(Turntable* ownerDeck) : EffectsHost(nullptr), deck(ownerDeck) {}

juce::StringArray TurntableEffectsHost::getListOfControls()
{
    // The order matches the Panel enum: a name's position is the index createCustomControl takes,
    // so "Cues" is 3.
    return { "Deck Control", "Loop Roll", "Effects Rack", "Cues", "Scratching", "Slicer" };
}

void TurntableEffectsHost::focus()
{
    if (deck != nullptr)
        deck->focus();
}

juce::Component* TurntableEffectsHost::createCustomControl(int index)
{
    return ViewMakers<RackViews::Panel>::make(*this, index);
}

juce::Array<juce::Component*> TurntableEffectsHost::buildUIArray() { return ViewMakers<RackViews::Rows>::make(*this); }
