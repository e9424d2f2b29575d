/*
 * Builds the views of a sample player's effects chain and registers the two builders in the
 * ViewMakers tables. makePanel() builds one panel chosen by number, while makeRows() builds a
 * whole list: output node, sampler, controls, then a row for each slot that yields a reference.
 * Both start from the chain and the sampler it returns. installMakers() has to run before either
 * table can use these builders.
 */
#include "ui/sampler/SamplePlayerEffectsHostPanels.h"

#include "framework/fx/RackViews.h"
#include "sampler/player/SamplePlayer.h"
#include "sampler/player/SamplePlayerEffectsHost.h"
#include "ui/rack/ControlsContainer.h"
#include "ui/sampler/SamplePlayerUI.h"
#include "ui/sampler/SimpleHolder.h"
#include "ui/sampler/SyncControl.h"
#include "ui/sampler/ttControlRowUI.h"
#include "ui/toolkit/ADSR_ControlUI.h"
#include "ui/turntable/AudioNodeUI.h"
#include "ui/sampler/CueControlUI.h"
#include "ui/rack/EffectsRack.h"
#include "ui/turntable/LoopRoller.h"

namespace
{
// A frame sized to the panel it holds.
juce::Component* framed(juce::Component* panel)
{
    auto* holder = new SimpleHolder(panel);
    // Sizing the holder runs its resized(), which insets the panel: one of 300 by 180 ends at 292
    // by 172.
    holder->setSize(panel->getWidth(), panel->getHeight());
    return holder;
}

// A number outside 0 to 7 gives nullptr, so a caller must test the result.
juce::Component* makePanel(SamplePlayerEffectsHost& chain, int n)
{
    auto* sampler = chain.getSampler();
    switch (n)
    {
        case 0: return new AudioNodeUI(&sampler->getOutputNode(), chain.getDisplayName());
        case 1: return new SamplePlayerUI(sampler);
        case 2: return new SyncControl(sampler);
        case 3: return new CueControlUI(sampler);
        case 4: return new LoopRoller(sampler);
        case 5: return new ttControlRowUI(sampler);
        case 6: return new EffectsRack(&chain);
        case 7: return new ADSR_ControlUI(&sampler->getEnvelope());
        default: return nullptr;
    }
}

juce::Array<juce::Component*> makeRows(SamplePlayerEffectsHost& chain)
{
    auto* sampler = chain.getSampler();
    juce::Array<juce::Component*> rows;
    rows.add(framed(new AudioNodeUI(&sampler->getOutputNode(), chain.getDisplayName())));
    rows.add(framed(new SamplePlayerUI(sampler)));
    rows.add(new ControlsContainer(&chain));
    // Each slot is held by its counted reference while its row is made.
    for (int i = 0; i < chain.getNumSlots(); ++i)
        if (auto slot = chain.getPluginRef(i))
            rows.add(slot->getEffectRowItem());
    return rows;
}
} // namespace

void SamplePlayerEffectsHostPanels::installMakers()
{
    ViewMakers<RackViews::Panel>::set<SamplePlayerEffectsHost>(makePanel);
    ViewMakers<RackViews::Rows>::set<SamplePlayerEffectsHost>(makeRows);
}
