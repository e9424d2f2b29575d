#pragma once

#include "framework/fx/PluginReferencer.h"
#include "ui/rack/DynamicControl.h"

// The panel of one effects-chain slot in a row of controls, the base of the effect row: it follows the slot's
// change messages with an asynchronous refresh, reports the slot's chain, and paints in a gradient when the
// slot holds an instrument. The slot is held weakly, so a row that outlives its chain shows an empty slot
// instead of keeping a hosted instance alive without it. Message thread.
class PluginRow : public DynamicControl, public juce::ChangeListener, public juce::AsyncUpdater
{
public:
    PluginRow(juce::String name, PluginReferencer* slot);
    ~PluginRow() override;

    PluginReferencer* getSlot() const { return slot.get(); }
    // The slot's effect, or null without a slot.
    PluginEffect* getEffect() const;
    // The chain the slot belongs to (the slot's row factory tells it); null without one or once it is gone.
    void setChain(EffectsHost* chain) { owningChain = chain; }
    EffectsHost* getEffectsHost() override;
    // Where the slot stands in its chain; -1 when the chain is not known.
    int getSlotPosition() const;

    // False when nothing is loaded, else the loaded plug-in's own flag.
    static bool isInstrument(const PluginEffect* effect);

    juce::String getTooltip() override { return "Plugin Row"; }
    virtual void refreshUI() {}

    void paint(juce::Graphics& g) override;
    void resized() override { DynamicControl::resized(); }
    void changeListenerCallback(juce::ChangeBroadcaster*) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { refreshUI(); }

private:
    juce::WeakReference<PluginReferencer> slot;
    juce::WeakReference<EffectsHost> owningChain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginRow)
};
