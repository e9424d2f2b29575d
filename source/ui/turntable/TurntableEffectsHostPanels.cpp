/*
 * Builds the rack's components for a turntable's effects chain and registers the two functions
 * that do so with ViewMakers. One turns a panel index into a new panel, the other lists the rows
 * of the chain. Both take the deck from the chain and allow for a chain without one.
 */
#include "ui/turntable/TurntableEffectsHostPanels.h"

#include "framework/fx/RackViews.h"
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

namespace
{
juce::Component* makePanel(TurntableEffectsHost& chain, int index)
{
    using Panel = TurntableEffectsHost::Panel;
    // The deck may be null and is passed on as it is; only the cue panel is tested here, because
    // its sampler is fetched through the deck.
    auto* deck = chain.getDeck();
    switch (index)
    {
        case Panel::deckControlPanel: return new DeckControl(deck);
        case Panel::loopRollPanel: return new LoopRoller(deck);
        case Panel::effectsRackPanel: return new EffectsRack(&chain);
        case Panel::cuesPanel:
            // The sampler form on the deck's current player (an empty panel while it has none).
            return deck != nullptr && deck->getActiveSampler() != nullptr ? new CueControlUI(deck->getActiveSampler())
                                                                          : new CueControlUI();
        case Panel::scratchingPanel: return new tt_ScratchControl(deck);
        case Panel::slicerPanel: return new tt_Slicer(deck);
        default: return nullptr;
    }
}

juce::Array<juce::Component*> makeRows(TurntableEffectsHost& chain)
{
    auto* deck = chain.getDeck();
    juce::Array<juce::Component*> rows;
    rows.add(new AudioNodeUI(deck != nullptr ? &deck->getOutputNode() : nullptr, chain.getDisplayName()));
    rows.add(new ControlsContainer(&chain));
    // Slots without a plug-in add no row, so a row's index does not give its slot: with slots 0
    // and 2 filled and slot 1 empty, rows 2 and 3 belong to slots 0 and 2.
    for (int i = 0; i < chain.getNumSlots(); ++i)
        if (auto slot = chain.getPluginRef(i))
            rows.add(slot->getEffectRowItem());
    return rows;
}
} // namespace

void TurntableEffectsHostPanels::installMakers()
{
    ViewMakers<RackViews::Panel>::set<TurntableEffectsHost>(makePanel);
    ViewMakers<RackViews::Rows>::set<TurntableEffectsHost>(makeRows);
}
