// Modulation hosting: the three source lists and their edits. Message thread (or the load thread while
// the audio thread holds off the modulation); the audio thread's side is in InternalPluginModStage.cpp.
#include "framework/plugin/InternalPlugin.h"

#include "modulation/sources/AudioMod.h"
#include "modulation/sources/ModFactory.h"

namespace
{
// Storage for this many entries is set aside once in initModulation, so renderedValueObjects does
// not reallocate until it holds more than 1024.
constexpr int reservedRenderedValueObjects = 1024;
// Room in each audio-thread copy of a list, so that the copy after an edit allocates nothing until a list
// grows past it.
constexpr int reservedSnapshotEntries = 32;

// The parameter is an int so that a number outside the enum can be tested before any cast. META
// and MIDI lie within the range but have lists of their own, so they are refused here: addMod then
// returns null, while setMod falls back to an empty slot.
bool isOrdinaryKind(int kind)
{
    return kind >= AutoMod::NONE && kind <= AutoMod::AUDIO && kind != AutoMod::META && kind != AutoMod::MIDI;
}

// The kind that replaces a source: the ordinary kinds, anything else an empty slot.
AutoMod::MOD_TYPE replacementKind(int kind)
{
    return isOrdinaryKind(kind) ? static_cast<AutoMod::MOD_TYPE>(kind) : AutoMod::NONE;
}

// An audio source picks among its owner's signals before it joins a list, where the audio thread reads
// its choice without a lock.
AutoMod::Ptr createSourceFor(InternalPlugin& owner, AutoMod::MOD_TYPE kind)
{
    auto source = ModFactory::create(kind);
    if (auto* audio = dynamic_cast<AudioMod*>(source.get()))
        audio->chooseAmong(owner.getModSources());
    return source;
}
} // namespace

void InternalPlugin::initModulation()
{
    renderedValueObjects.ensureStorageAllocated(reservedRenderedValueObjects);
    for (auto* snapshot : { &modSnapshot, &metaSnapshot, &midiSnapshot })
    {
        snapshot->sources.ensureStorageAllocated(reservedSnapshotEntries);
        snapshot->states.ensureStorageAllocated(reservedSnapshotEntries);
    }
    // The ordinary list starts with one empty slot rather than none. removeMod keeps the same
    // shape by emptying the last slot instead of deleting it, and modListsChanged counts a lone
    // empty slot as no modulation.
    appendOrdinarySource(ModFactory::create(AutoMod::NONE));
    modDirtyMask.store(7);
}

juce::Array<ModSource> InternalPlugin::getModSources()
{
    return { ModSource { "input", "Input", 0, false, nullptr },
             ModSource { "sidechain", "Sidechain", 2, false, nullptr } };
}

//==== Bookkeeping ====================================================================================
void InternalPlugin::modListsChanged(int dirtyBits)
{
    {
        const juce::ScopedLock sl(modSources.getLock());
        const auto first = modSources.getFirst();
        // A single NONE slot with empty meta and MIDI lists gives false. Two ordinary slots give
        // true even if both are empty, because the size alone decides then.
        modsInUse.store(modSources.size() > 1 || (first != nullptr && first->getType() != AutoMod::NONE)
                        || ! metaSources.isEmpty() || ! midiSources.isEmpty());
    }
    markModsDirty(dirtyBits);
    modListBroadcaster.sendChangeMessage();
    // A source retired by the edit just made may still be held by an audio-thread copy. It then
    // survives this purge and goes in a later one.
    purgeRetiredSources();
}

// Works through the source's links, so it must run before clearLinks: afterwards there would be
// nothing left to walk, and the parameters would keep their last offset. Links whose parameter or
// value object is gone are skipped.
void InternalPlugin::zeroModulationOf(AutoMod& source)
{
    if (source.getType() == AutoMod::NONE)
        return;

    for (int i = 0; i < source.getNumLinks(); ++i)
    {
        auto* param = source.getLink(i).param.get();
        auto* pvo = param != nullptr ? param->getParam() : nullptr;
        if (pvo == nullptr)
            continue;

        pvo->modulationAccumulator = 0.0f;
        param->setModValue(0.0f);
        pvo->commitVisualModulation(0);
        if (source.getType() == AutoMod::AUDIO)
            pvo->clearAudioModState();
        // The rendered value still carries the last offset: put back the value the parameter is set to.
        pvo->setValue(pvo->getPositionPlainValue(), false);
    }
}

// Takes a reference of its own, so an entry that leaves its list is not destroyed when the last
// audio-thread copy lets go of it. Either argument may be null: setMod hands the state on to the
// new source, and clearMods may find states that have no source.
void InternalPlugin::retireSource(AutoMod::Ptr source, AutoMod::ModState::Ptr modState)
{
    const juce::ScopedLock sl(retiredLock);
    if (source != nullptr)
        retiredSources.add(source);
    if (modState != nullptr)
        retiredStates.add(modState);
}

void InternalPlugin::purgeRetiredSources()
{
    // Only this list and no snapshot holds an entry whose count is 1: dropping it here keeps its
    // destruction off the audio thread.
    const juce::ScopedLock sl(retiredLock);
    // Counting down keeps the indices still to visit valid after a removal. Both loops look at the
    // entry in place, because a copied pointer would raise the count to 2 and nothing would ever
    // be dropped.
    for (int i = retiredSources.size(); --i >= 0;)
        if (retiredSources.getObjectPointerUnchecked(i)->getReferenceCount() == 1)
            retiredSources.remove(i);
    for (int i = retiredStates.size(); --i >= 0;)
        if (retiredStates.getReference(i)->getReferenceCount() == 1)
            retiredStates.remove(i);
}

//==== Adding =========================================================================================
void InternalPlugin::appendOrdinarySource(AutoMod::Ptr source)
{
    // The sources' lock is taken before the states' lock, as in the other edits here. Keep that
    // order, since two threads taking them the opposite way round could deadlock.
    const juce::ScopedLock sl(modSources.getLock());
    const juce::ScopedLock stl(modStates.getLock());

    // MIDI sources stay at the end of the ordinary list.
    int index = modSources.size();
    // With two sources, the last of them MIDI, index goes from 2 to 1 and the new source lands
    // just before it. The state is inserted at the same index, because the two lists are matched
    // by position.
    if (source->getType() != AutoMod::MIDI && index > 0 && modSources.getLast()->getType() == AutoMod::MIDI)
        --index;

    modSources.insert(index, source.get());
    AutoMod::ModState::Ptr modState(new AutoMod::ModState());
    source->addState(modState);
    modStates.insert(index, modState);
}

AutoMod::Ptr InternalPlugin::addMod(AutoMod::MOD_TYPE type)
{
    if (! isOrdinaryKind(type))
        return nullptr;

    auto source = createSourceFor(*this, type);
    if (source == nullptr)
        return nullptr;
    appendOrdinarySource(source);
    modListsChanged(ordinaryModsBit);
    return source;
}

AutoMod::Ptr InternalPlugin::addSourceTo(AutoMod::SourceList& sources, AutoMod::StateList& states,
                                         AutoMod::MOD_TYPE kind, int dirtyBit)
{
    auto source = ModFactory::create(kind);
    {
        const juce::ScopedLock sl(sources.getLock());
        const juce::ScopedLock stl(states.getLock());
        sources.add(source.get());
        // Only the source is added by hand; this call brings the state list into step with it, so
        // it has to run while both locks are still held.
        AutoMod::syncStatesArray(states, sources);
    }
    modListsChanged(dirtyBit);
    return source;
}

AutoMod::Ptr InternalPlugin::addMetaMod() { return addSourceTo(metaSources, metaStates, AutoMod::META, metaModsBit); }
AutoMod::Ptr InternalPlugin::addMidiMod() { return addSourceTo(midiSources, midiStates, AutoMod::MIDI, midiModsBit); }

AutoMod::Ptr InternalPlugin::getMod(int index) const { return modSources[index]; }
AutoMod::Ptr InternalPlugin::getMetaMod(int index) const { return metaSources[index]; }
AutoMod::Ptr InternalPlugin::getMidiMod(int index) const { return midiSources[index]; }

//==== Replacing and removing =========================================================================
void InternalPlugin::setMod(int index, AutoMod::MOD_TYPE type)
{
    {
        const juce::ScopedLock sl(modSources.getLock());
        const juce::ScopedLock stl(modStates.getLock());

        // This pointer keeps the old source alive after its slot is overwritten. The early return
        // for a missing, locked or same-kind source skips modListsChanged, so a call that changes
        // nothing sends no message.
        const auto old = modSources[index];
        if (old == nullptr || old->isLocked || old->getType() == type)
            return;

        zeroModulationOf(*old);
        old->clearLinks();

        const auto kind = replacementKind(type);
        auto fresh = createSourceFor(*this, kind);
        // The state stays at its index and only changes owner, from the old source to the new one.
        // That is why the old source is retired without a state.
        if (auto modState = modStates[index])
        {
            old->removeState(modState);
            fresh->addState(modState);
        }
        modSources.set(index, fresh.get());
        retireSource(old, nullptr);

        // MIDI sources stay at the end; asking for one moves the slot there too.
        const int last = modSources.size() - 1;
        if (type != AutoMod::MIDI)
        {
            // With three slots and a MIDI source at 1, that source moves to 2 and the one at 2
            // drops to 1. Sources and states must make the same move or they would no longer match
            // by index. A slot's index can therefore differ after this call.
            for (int i = 0; i < last; ++i)
                if (modSources.getObjectPointerUnchecked(i)->getType() == AutoMod::MIDI)
                {
                    modSources.move(i, last);
                    modStates.move(i, last);
                    break;
                }
        }
        else if (index != last)
        {
            modSources.move(index, last);
            modStates.move(index, last);
        }
    }
    modListsChanged(ordinaryModsBit);
}

void InternalPlugin::removeMod(int index)
{
    {
        const juce::ScopedLock sl(modSources.getLock());
        const juce::ScopedLock stl(modStates.getLock());

        // With one source left the index is not looked at: the slot loses its offsets and links
        // and turns into NONE, but source and state stay in their lists.
        if (modSources.size() == 1)
        {
            auto only = modSources.getFirst();
            zeroModulationOf(*only);
            only->clearLinks();
            only->setType(AutoMod::NONE);
        }
        else
        {
            // removeSourceAt dereferences the source without a check, so the index has to be
            // proved valid first. This also covers an empty list, where no index passes.
            if (! juce::isPositiveAndBelow(index, modSources.size()))
                return;
            removeSourceAt(modSources, modStates, index);
        }
    }
    modListsChanged(ordinaryModsBit);
}

// The caller holds both locks and passes a valid index. The local pointers keep source and state
// alive between leaving their lists and being retired.
void InternalPlugin::removeSourceAt(AutoMod::SourceList& sources, AutoMod::StateList& states, int index)
{
    const auto source = sources[index];
    zeroModulationOf(*source);
    // Its links leave with it, and so do the value objects' counts of them.
    source->clearLinks();
    const auto modState = states[index];
    if (modState != nullptr)
        source->removeState(modState);
    states.remove(index);
    sources.remove(index);
    retireSource(source, modState);
}

void InternalPlugin::resizeSourceList(AutoMod::SourceList& sources, AutoMod::StateList& states, AutoMod::MOD_TYPE kind,
                                      int count)
{
    // A negative count is treated as 0, which empties the list. Shrinking takes sources from the
    // end, so the remaining ones keep their indices.
    count = juce::jmax(0, count);
    while (sources.size() > count)
        removeSourceAt(sources, states, sources.size() - 1);
    while (sources.size() < count)
        sources.add(createSourceFor(*this, kind).get());

    AutoMod::syncStatesArray(states, sources);
}

void InternalPlugin::setNumMods(int count)
{
    {
        const juce::ScopedLock sl(modSources.getLock());
        const juce::ScopedLock stl(modStates.getLock());
        resizeSourceList(modSources, modStates, AutoMod::NONE, count);
    }
    modListsChanged(ordinaryModsBit);
}

void InternalPlugin::clearMods()
{
    {
        // All six locks are held together, so no thread that takes them can see one list emptied
        // and another still full.
        const juce::ScopedLock s1(modSources.getLock()), s2(metaSources.getLock()), s3(midiSources.getLock());
        const juce::ScopedLock t1(modStates.getLock()), t2(metaStates.getLock()), t3(midiStates.getLock());

        auto clearList = [this](AutoMod::SourceList& sources, AutoMod::StateList& states) {
            for (int i = 0; i < sources.size(); ++i)
            {
                auto* source = sources.getObjectPointerUnchecked(i);
                const auto modState = states[i];
                if (modState != nullptr)
                    source->removeState(modState);
                retireSource(source, modState);
            }
            // The state list can be longer than the source list; the surplus states are retired on
            // their own before both lists are cleared.
            for (int i = sources.size(); i < states.size(); ++i)
                retireSource(nullptr, states[i]);
            sources.clear();
            states.clear();
        };
        clearList(modSources, modStates);
        clearList(metaSources, metaStates);
        clearList(midiSources, midiStates);
    }
    modListsChanged(ordinaryModsBit | metaModsBit | midiModsBit);
}

//==== Sources for one parameter ======================================================================
AutoMod::Ptr InternalPlugin::getOrCreateModFor(AutoMod::MOD_TYPE type, MidiParam* param)
{
    // A parameter with a master is handled as that master throughout. The search prefers a source
    // already bound to it, then the first slot in list order that is empty or can be shared, and
    // adds a new source only when neither turns up.
    MidiParam* p = param;
    if (param != nullptr && param->getMasterParameter() != nullptr)
        p = param->getMasterParameter();
    auto* pvo = p != nullptr ? p->getParam() : nullptr;

    // Needs a non-null p. An existing link is raised to full depth instead of being added a second
    // time.
    auto bind = [p](AutoMod& source) {
        source.setBoundParam(p);
        const int existing = source.findLinkTo(p->getParam());
        if (existing >= 0)
            source.setLinkDepth(existing, 1.0f);
        else
            source.addLink(p, 1.0f);
    };

    if (p != nullptr)
        for (int i = 0; i < modSources.size(); ++i)
            if (auto s = modSources[i]; s != nullptr && s->getType() == type && s->getBoundParam() == p)
                return s;

    for (int i = 0; i < modSources.size(); ++i)
    {
        auto s = modSources[i];
        if (s == nullptr)
            continue;

        if (s->getType() == AutoMod::NONE)
        {
            setMod(i, type);
            // setMod puts a new object in the slot, so s still points to the retired one and the
            // slot has to be read again.
            auto fresh = modSources[i];
            if (fresh == nullptr || fresh->getType() != type)
                continue; // a locked empty slot keeps its kind
            if (p != nullptr)
                bind(*fresh);
            return fresh;
        }

        if (s->getType() != type || (s->hasBoundParam() && s->getBoundParam() != p))
            continue;

        // Links of depth 0 do not count as use. A source with p at 0 and another parameter at 0.5
        // is busy elsewhere and is passed over; one whose links are all at 0 is free, and bind
        // gives it p at depth 1.
        bool hasDepth = false, drivesP = false;
        for (int l = 0; l < s->getNumLinks(); ++l)
        {
            const auto link = s->getLink(l);
            if (link.depth == 0.0f)
                continue;
            hasDepth = true;
            drivesP = drivesP || (pvo != nullptr && link.getValueObject() == pvo);
        }

        if (p == nullptr)
            return s;
        if (hasDepth)
        {
            if (! drivesP)
                continue;
            s->setBoundParam(p);
            return s;
        }
        // Binding would alter the links of a locked source, so it is left alone. A locked source
        // that already drives p was returned above, with only its bound parameter set.
        if (s->isLocked)
            continue;
        bind(*s);
        return s;
    }

    // addMod returns null for a kind that is not ordinary, and that null is passed on to the
    // caller.
    auto created = addMod(type);
    if (created != nullptr && p != nullptr)
    {
        created->addLink(p, 1.0f);
        created->setBoundParam(p);
    }
    return created;
}

void InternalPlugin::removeModLinksForParamRange(int start, int count)
{
    auto removeFrom = [this, start, count](AutoMod::SourceList& sources) {
        for (int i = 0; i < sources.size(); ++i)
        {
            auto source = sources[i];
            if (source == nullptr)
                continue;
            // Runs backwards because removeLink shifts the links after it.
            for (int l = source->getNumLinks(); --l >= 0;)
            {
                auto* linked = source->getLink(l).param.get();
                if (linked == nullptr)
                    continue;
                // The range excludes its end: start 4 and count 2 check parameters 4 and 5. The
                // break is needed because link l no longer exists after its removal.
                for (int k = start; k < start + count; ++k)
                    if (getMidiParam(k) == linked)
                    {
                        source->removeLink(l);
                        break;
                    }
            }
        }
    };
    removeFrom(modSources);
    removeFrom(metaSources);
    removeFrom(midiSources);
    modListBroadcaster.sendChangeMessage();
}

void InternalPlugin::setRecordMods(bool on)
{
    recordMods = on;
    if (! on)
        stopModRecordings();
}

bool InternalPlugin::reportsAsInstrument() const noexcept
{
    // The standalone application reports as an instrument even when it has input channels.
    return getTotalNumInputChannels() == 0 || wrapperType == wrapperType_Standalone;
}
