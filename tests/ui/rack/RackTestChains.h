/*
 * Gives rack tests an EffectsHost to build their UI on. NamedPanelsChain is a host itself, with
 * its panels set by public fields, while the other two structs own the object their host comes
 * from and expose a plain, non-owning pointer to it.
 */
#pragma once

#include "framework/fx/EffectsHost.h"
#include "sampler/player/SamplePlayer.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/deck/TurntableManager.h"

// Chains for the rack's panels: one that offers named test panels of a chosen size, the deck's and a sample
// player's.
class NamedPanelsChain : public EffectsHost
{
public:
    explicit NamedPanelsChain(juce::StringArray controlNames = { "One", "Two", "Three" })
        : names(std::move(controlNames))
    {}

    juce::StringArray getListOfControls() override { return names; }
    // With three names, indices 0 to 2 give a new panel, which the caller must delete; -1 or 3
    // gives null.
    juce::Component* createCustomControl(int index) override
    {
        if (! juce::isPositiveAndBelow(index, names.size()))
            return nullptr;
        auto* panel = new juce::Component();
        panel->setName("panel " + juce::String(index));
        panel->setSize(panelWidth, 100);
        return panel;
    }
    void focus() override { ++focusCount; }

    juce::StringArray names;
    int panelWidth = 200;
    int focusCount = 0;
};

struct DeckChain
{
    DeckChain()
    {
        // The turntable has to be created before it can be fetched by index.
        manager.createTurntables(1);
        chain = manager.getTurntable(0)->getEffectsHost();
    }
    TurntableManager manager;
    EffectsHost* chain = nullptr;
};

struct SamplerChain
{
    TemporaryMakerFolders folders;
    SamplePlayer player;
    EffectsHost* chain = player.getEffectsHost();
};
