// The deck chain's panels and rack rows: views, so they are made here rather than in the engine.
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableEffectsHost.h"
#include "ui/rack/ControlsContainer.h"
#include "ui/turntable/AudioNodeUI.h"
#include "ui/sampler/CueControlUI.h"
#include "ui/turntable/DeckControl.h"
#include "ui/rack/EffectsRack.h"
#include "ui/turntable/LoopRoller.h"
#include "ui/turntable/tt_ScratchControl.h"
#include "ui/turntable/tt_Slicer.h"

juce::Component* TurntableEffectsHost::createCustomControl(int index)
{
    switch (index)
    {
        case deckControlPanel: return new DeckControl(deck);
        case loopRollPanel: return new LoopRoller(deck);
        case effectsRackPanel: return new EffectsRack(this);
        case cuesPanel:
            // The sampler form on the deck's current player (an empty panel while it has none).
            return deck != nullptr && deck->getActiveSampler() != nullptr ? new CueControlUI(deck->getActiveSampler())
                                                                          : new CueControlUI();
        case scratchingPanel: return new tt_ScratchControl(deck);
        case slicerPanel: return new tt_Slicer(deck);
        default: return nullptr;
    }
}

juce::Array<juce::Component*> TurntableEffectsHost::buildUIArray()
{
    juce::Array<juce::Component*> rows;
    rows.add(new AudioNodeUI(deck != nullptr ? &deck->getOutputNode() : nullptr, getDisplayName()));
    rows.add(new ControlsContainer(this));
    for (int i = 0; i < getNumSlots(); ++i)
        if (auto slot = getPluginRef(i))
            rows.add(slot->getEffectRowItem());
    return rows;
}
