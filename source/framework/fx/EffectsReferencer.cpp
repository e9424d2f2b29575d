/*
 * Follows one effects chain through a weak reference, passes its change messages on, and loads or
 * saves the maps of the slots it has. Switching chains moves the listener registration along.
 */
#include "framework/fx/EffectsReferencer.h"

EffectsReferencer::EffectsReferencer() { name = "dynamic item"; }

EffectsReferencer::EffectsReferencer(EffectsHost* host) : EffectsReferencer()
{
    chain = host;
    if (host != nullptr)
        host->addChangeListener(this);
}

EffectsReferencer::~EffectsReferencer()
{
    if (auto* host = chain.get())
        host->removeChangeListener(this);
    masterReference.clear();
}

void EffectsReferencer::setEffectsHost(EffectsHost* host)
{
    auto* old = chain.get();
    // A locked reference ignores the switch, and the same chain again sends no messages.
    if (locked || host == old)
        return;
    if (old != nullptr)
        old->removeChangeListener(this);
    chain = host;
    if (host != nullptr)
        host->addChangeListener(this);
    // Already unsubscribed here, so this message reaches the old chain's other listeners only.
    if (old != nullptr)
        old->sendChangeMessage();
    sendChangeMessage();
}

juce::String EffectsReferencer::getEffectHostName() const
{
    auto* host = chain.get();
    return host != nullptr ? host->getDisplayName() : juce::String("none");
}

// A name such as "Current rack" turns maps off, whatever its case.
bool EffectsReferencer::mapsApply() const
{
    return chain.get() != nullptr && ! name.toString().containsIgnoreCase("current");
}

void EffectsReferencer::loadMap(juce::ValueTree tree)
{
    if (! mapsApply())
        return;
    auto* host = chain.get();
    // Covers existing slots only; the chain is not grown to fit the tree.
    for (int i = 0; i < host->getNumSlots(); ++i)
        if (auto slot = host->getPluginRef(i))
            slot->loadMap(tree.getOrCreateChildWithName("plugRef" + juce::String(i), nullptr));
}

void EffectsReferencer::saveMap(juce::ValueTree tree)
{
    if (! mapsApply())
        return;
    auto* host = chain.get();
    for (int i = 0; i < host->getNumSlots(); ++i)
        if (auto slot = host->getPluginRef(i))
            slot->saveMap(tree.getOrCreateChildWithName("plugRef" + juce::String(i), nullptr));
}
