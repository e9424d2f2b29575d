#include "framework/fx/EffectsHost.h"

#include "framework/fx/KnownPlugins.h"
#include "framework/plugin/InternalPlugin.h"

bool EffectsHost::isLoading() const
{
    // The audio thread asks too (through its owner's isLoading): the slots are read from the published mirror.
    for (int i = 0; i < getNumSlots(); ++i)
        if (auto* s = slotForAudio(i); s != nullptr && s->isLoading())
            return true;
    return false;
}

int EffectsHost::getIndexOfEffect(int uid) const
{
    for (int i = 0; i < getNumSlots(); ++i)
        if (auto* e = getEffect(i); e != nullptr && e->getUID() == uid)
            return i;
    return -1;
}

bool EffectsHost::loadEffect(juce::AudioPluginInstance* instance)
{
    std::unique_ptr<juce::AudioPluginInstance> taken(instance);
    if (taken == nullptr)
        return false;

    // A slot that is about to load something (a request not yet carried out) is not free either.
    const auto occupied = [](const PluginReferencer::Ptr& s) {
        return s == nullptr || s->isLoaded() || s->getWantedDescription().uniqueId != 0;
    };
    int index = 0;
    while (index < getNumSlots() && occupied(slots[index]))
        ++index;
    const bool appended = index == getNumSlots();
    if (appended)
    {
        addEffect();
        if (getNumSlots() <= index)
            return false; // twelve slots, all occupied
    }

    // An effect made outside the owner's scope belongs to the owner's master all the same.
    if (auto* builtIn = dynamic_cast<InternalPlugin*>(taken.get()); builtIn != nullptr && owner != nullptr)
        builtIn->setMasterPlugin(owner->getMasterPlugin() != nullptr ? owner->getMasterPlugin() : owner);

    slots[index]->adoptInstance(taken.release());
    if (appended)
        sendChangeMessage();
    return true;
}

bool EffectsHost::loadEffect(int knownIndex)
{
    juce::SharedResourcePointer<KnownPlugins> known;
    const auto types = known->getList().getTypes();
    if (! juce::isPositiveAndBelow(knownIndex, types.size()))
        return false;
    return loadEffect(std::make_unique<juce::PluginDescription>(types.getReference(knownIndex)));
}

void EffectsHost::removeEffect(PluginEffect* effect)
{
    if (effect == nullptr)
        return;

    // The slots' rows and windows follow on the message thread: from elsewhere the removal goes there, and
    // nothing waits for it.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::MessageManager::callAsync(
            [weak = juce::WeakReference<EffectsHost>(this), keep = PluginEffect::Ptr(effect)] {
                if (auto* self = weak.get())
                    self->removeEffect(keep.get());
            });
        return;
    }

    effect->removeChangeListener(this);
    for (int i = 0; i < getNumSlots(); ++i)
        if (auto s = slots[i]; s != nullptr && s->getEffect() == effect)
            s->removePlugin();
    sendChangeMessage();
}
