#pragma once

#include "framework/fx/EffectsHost.h"

class Turntable;

// A deck's effects chain: an ordinary chain that also names the deck's control panels and builds them.
// The panels and rows are views: ui/ gives them through the RackViews tables (none in a headless host).
class TurntableEffectsHost : public EffectsHost
{
public:
    enum Panel
    {
        deckControlPanel = 0,
        loopRollPanel,
        effectsRackPanel,
        cuesPanel,
        scratchingPanel,
        slicerPanel,
        numPanels
    };

    explicit TurntableEffectsHost(Turntable* ownerDeck);
    ~TurntableEffectsHost() override = default;

    juce::StringArray getListOfControls() override;
    // A new panel by its position in getListOfControls() (owned by the caller); null for other indices.
    juce::Component* createCustomControl(int index) override;
    void focus() override;
    // The deck's output mixer, the panel selector, then one row per slot (owned by the caller).
    juce::Array<juce::Component*> buildUIArray() override;

    Turntable* getDeck() const noexcept { return deck; }

private:
    Turntable* deck = nullptr;

    JUCE_DECLARE_NON_COPYABLE(TurntableEffectsHost)
};
