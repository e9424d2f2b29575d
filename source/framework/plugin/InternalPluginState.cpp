#include "framework/plugin/InternalPlugin.h"

#include "framework/plugin/HostParameterValues.h"
#include "framework/state/PlugLoadSave.h"
#include "framework/state/SafeValueTreeReader.h"
#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"

#include <cmath>

// Host state: the "state" tree (the metadata's properties, its "asset" and this object's node), written
// on the caller's thread and applied on the load/save thread behind the loading fade.

namespace StateIds
{
const juce::Identifier root { "state" }, asset { "asset" }, name { "name" }, legacyState { "state" },
    loadedPreset { "loaded_preset" }, session { "session" }, inNode { "inNode" }, outNode { "outNode" },
    ownBypass { "bypass" };
} // namespace StateIds

namespace
{
constexpr int stateLoadStopTimeoutMs = 3000, stateLoadRetryMs = 100;
constexpr int fadeWaitSleepMs = 25, fadeWaitMaxSleeps = 20;

bool shouldExit() { return juce::Thread::currentThreadShouldExit(); }

// The legacy form of a node: a binary value-tree stream written as hexadecimal text.
juce::ValueTree readHexTree(const juce::var& hex)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString(hex.toString());
    return SafeValueTreeReader::readFromData(bytes);
}

bool storesSceneInState(const MidiParam& p, bool session)
{
    // A meta parameter re-exposes another object's value, which that object's own scene keeps.
    if (p.isMetaParameter())
        return false;
    const auto mode = p.getSettingsMode();
    return mode == MidiParam::sceneOnly || (session && mode == MidiParam::wholeSceneInSettings);
}
} // namespace

//==== Writing ========================================================================================
juce::ValueTree InternalPlugin::SaveStateNode(bool session)
{
    {
        // The node being loaded is the object's state until its load job has applied it.
        const juce::ScopedLock sl(stateHandlesLock);
        if (isStateLoadPending() && stateNode.isValid() && stateNode.getType() == getPlugID())
            return stateNode.createCopy();
    }

    auto node = buildStateNode(session);
    const juce::ScopedLock sl(stateHandlesLock);
    stateNode = node;
    state = node.createCopy();
    return node;
}

juce::ValueTree InternalPlugin::buildStateNode(bool session)
{
    juce::ValueTree node(getPlugID());
    enabledParam->saveScene(node);
    for (auto* p : params)
        if (storesSceneInState(*p, session))
            p->saveScene(node);

    saveNodeScenes(node);
    saveModScenes(node);
    saveScene(node);
    if (session)
        saveSession(node.getOrCreateChildWithName(StateIds::session, nullptr));

    const juce::ScopedLock sl(stateHandlesLock);
    if (meta.hasProperty(StateIds::name))
        node.setProperty(StateIds::loadedPreset, meta[StateIds::name], nullptr);
    return node;
}

void InternalPlugin::saveToTree(juce::ValueTree& tree)
{
    const auto node = SaveStateNode(false);
    tree.getOrCreateChildWithName(node.getType(), nullptr).copyPropertiesAndChildrenFrom(node, nullptr);

    const juce::ScopedLock sl(stateHandlesLock);
    if (const auto asset = meta.getChildWithName(StateIds::asset); asset.isValid())
        tree.addChild(asset.createCopy(), 0, nullptr);
}

juce::ValueTree InternalPlugin::writeStateRoot()
{
    juce::ValueTree root(StateIds::root);
    {
        const juce::ScopedLock sl(stateHandlesLock);
        root.copyPropertiesFrom(meta, nullptr);
    }
    saveToTree(root);
    return root;
}

void InternalPlugin::getStateInformation(juce::MemoryBlock& destData)
{
    auto root = writeStateRoot();
    auto node = root.getOrCreateChildWithName(getPlugID(), nullptr);
    if (auto* bypass = getBypassParameter())
        node.setProperty(StateIds::ownBypass, bypass->getValue() >= 0.5f, nullptr);
    HostParameterValues::save(*this, node);
    juce::MemoryOutputStream out(destData, false);
    root.writeToStream(out);
}

void InternalPlugin::saveNodeScenes(juce::ValueTree node)
{
    inNode.saveScene(node.getOrCreateChildWithName(StateIds::inNode, nullptr));
    outNode.saveScene(node.getOrCreateChildWithName(StateIds::outNode, nullptr));
    // The master's own chain belongs to the session like its nodes; decks and samplers save theirs in
    // their own scenes.
    if (isMaster && effectsHost != nullptr)
        effectsHost->saveEffectsChain(node);
}

//==== Reading ========================================================================================
void InternalPlugin::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    auto tree = SafeValueTreeReader::readFromData(data, static_cast<size_t>(sizeInBytes));
    if (! tree.isValid())
        return;

    // The running load is replaced by this one anyway; it holds the metadata lock, and while it runs the
    // new state's metadata would be dropped.
    if (loadSaveThread != nullptr && loadSaveThread->isRunning(PlugLoadSave::loadStateJob))
        loadSaveThread->stopJob(stateLoadStopTimeoutMs);
    setMetadata(tree);
    const auto node = chooseStateNode(tree);
    restoreOwnBypass(node);
    // The host values first: the load job, posted next, may start on another thread at once, and what it
    // reads of them as it loads must already be this state's.
    HostParameterValues::restore(*this, node);
    LoadStateNode(tree, false);
}

void InternalPlugin::restoreOwnBypass(const juce::ValueTree& node)
{
    // The host's bypass travels with the host's state alone: presets and slot states never switch it. A state
    // saved before it was stored restores it off. Applied at once, as a wrapper applies a bypass it keeps.
    auto* bypass = getBypassParameter();
    if (bypass == nullptr || ! node.isValid())
        return;
    const auto value = static_cast<bool>(node.getProperty(StateIds::ownBypass, false)) ? 1.0f : 0.0f;
    if (bypass->getValue() != value)
        bypass->setValueNotifyingHost(value);
}

void InternalPlugin::loadFromTree(juce::ValueTree& tree)
{
    if (loadSaveThread != nullptr)
        loadSaveThread->stopJob(6000);
    clearMetaAndState();
    setMetadata(tree);
    LoadStateNode(tree, false);
}

juce::ValueTree InternalPlugin::chooseStateNode(juce::ValueTree& tree) const
{
    auto chosen = tree.getChildWithName(getPlugID());
    if (! chosen.isValid() && getPlugID() == juce::Identifier("Swerlin"))
        chosen = tree.getChildWithName("Tirfalden");
    if (chosen.isValid())
        tree.removeProperty(StateIds::legacyState, nullptr);
    else if (tree.hasProperty(StateIds::legacyState))
        chosen = readHexTree(tree[StateIds::legacyState]); // invalid when the text is unreadable
    return chosen;
}

void InternalPlugin::LoadStateNode(juce::ValueTree tree, bool)
{
    if (! tree.isValid())
        return;

    // Without a node of this object (or with an unreadable one) the node stays as it was.
    const auto chosen = chooseStateNode(tree);

    juce::String presetName;
    {
        const juce::ScopedLock sl(stateHandlesLock);
        if (chosen.isValid())
            stateNode = chosen;
        state = stateNode;
        presetName = stateNode[StateIds::loadedPreset].toString();
    }
    if (presetName.isNotEmpty())
        takeSnapshotFromLoadedPreset(presetName);

    ++stateLoadsRequested;
    juce::MessageManager::callAsync([weak = juce::WeakReference<InternalPlugin>(this)] {
        if (auto* self = weak.get())
            self->startStateLoadJob();
    });
}

void InternalPlugin::takeSnapshotFromLoadedPreset(const juce::String& presetName)
{
    const auto file = getPresetFile(presetName);
    if (! file.existsAsFile())
        return;
    const auto preset = loadPresetXml(file);
    if (! preset.isValid())
        return;

    const juce::ScopedLock sl(stateHandlesLock);
    if (preset.hasProperty(StateIds::legacyState))
    {
        if (auto snapshot = readHexTree(preset[StateIds::legacyState]); snapshot.isValid())
            state = snapshot;
    }
    else if (const auto node = preset.getChildWithName(getPlugID()); node.isValid())
    {
        state = node.createCopy();
    }

    meta.copyPropertiesFrom(preset, nullptr);
    meta.removeProperty(StateIds::legacyState, nullptr);
    const auto asset = preset.getChildWithName(StateIds::asset);
    meta.addChild(asset.isValid() ? asset.createCopy() : juce::ValueTree(StateIds::asset), 0, nullptr);
}

void InternalPlugin::startStateLoadJob()
{
    juce::ValueTree node;
    int generation = 0;
    {
        // The job applies its own copy: the host may save (or load again) while it runs.
        const juce::ScopedLock sl(stateHandlesLock);
        node = stateNode.createCopy();
        generation = stateLoadsRequested.load();
    }
    if (loadSaveThread == nullptr
        || loadSaveThread->startJob(PlugLoadSave::loadStateJob, node, stateLoadStopTimeoutMs, generation))
        return;

    // The running job did not stop in time: it is never killed, and the load starts once it has ended.
    juce::Timer::callAfterDelay(stateLoadRetryMs, [weak = juce::WeakReference<InternalPlugin>(this)] {
        if (auto* self = weak.get())
            self->startStateLoadJob();
    });
}

//==== The load/save thread's jobs ====================================================================
void InternalPlugin::runLoadStateJob(juce::ValueTree tree, int generation)
{
    // Objects made while the state loads (effects of a chain) belong to this object.
    const MasterPluginScope scope(this);

    if (! waitForLoadingFade())
        return;

    bool applied = false;
    {
        const juce::ScopedLock metadataLock(presetLock);
        applied = applyStateNode(tree);
    }

    // The settings load once, after the first state; on this thread it runs inline, since a thread never
    // stops or restarts itself. A job that applied nothing asks as well: a settings load that this job's
    // start stopped counts as not loaded, and is read here.
    if (isMaster)
        loadSettingsIfNeeded();

    if (applied)
    {
        sendChangeMessage();
        juce::MessageManager::callAsync([weak = juce::WeakReference<InternalPlugin>(this)] {
            if (auto* self = weak.get())
                self->tellHostAboutLoadedState();
        });
    }

    // A job that was told to exit leaves the load pending: a newer one is about to start.
    if (! shouldExit())
        stateLoadsApplied = generation;
}

void InternalPlugin::tellHostAboutLoadedState()
{
    // Values changed on the load/save thread reach a host's view of the parameters only from the message
    // thread (a VST3 wrapper hands other threads' changes to the processor alone).
    const juce::ScopedValueSetter<bool> announcing(announcingLoadedState, true);
    for (auto* p : getParameters())
        p->sendValueChangedMessageToListeners(p->getValue());
    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails()
                          .withLatencyChanged(true)
                          .withParameterInfoChanged(true)
                          .withProgramChanged(true));
}

void InternalPlugin::runLoadSettingsJob()
{
    // No host value is restored here: a state restored before this job runs is applied after it, by its own
    // job, and one applied before it loaded the settings inline. A restore here would undo what the host
    // set since.
    if (loadSettingsWhole())
        sendChangeMessage();
}

bool InternalPlugin::waitForLoadingFade()
{
    // The pipeline closes the fade while isLoading() is true; only the master waits for it, and never
    // longer than 20 sleeps.
    if (! isMaster)
        return true;
    for (int sleeps = 0; sleeps < fadeWaitMaxSleeps; ++sleeps)
    {
        // While bypassed no block runs the fade, and the host hears its own input anyway.
        if (isLoadingFadeClosed() || isSuspended() || isBypassedByOwnParameter())
            return true;
        if (shouldExit())
            return false;
        juce::Thread::sleep(fadeWaitSleepMs);
    }
    return ! shouldExit();
}

bool InternalPlugin::applyStateNode(juce::ValueTree tree)
{
    if (tree.getNumChildren() == 0 || shouldExit())
        return false;

    if (! isMaster)
        enabledParam->loadScene(tree);

    const auto session = tree.getChildWithName(StateIds::session);
    loadModScenes(tree, [] { return shouldExit(); });
    if (shouldExit())
        return false;

    for (auto* p : params)
        if (storesSceneInState(*p, session.isValid()))
            p->loadScene(tree);
    loadLegacyModScalars(tree);
    if (shouldExit())
        return false;

    loadNodeScenes(tree);
    if (session.isValid())
        loadSession(session);
    loadScene(tree);
    // The scenes just loaded re-expose some host values (the deck's nominal speed in "Scratch"): the host
    // state's own values have the last word, as they had the first in setStateInformation.
    HostParameterValues::restore(*this, tree);
    if (shouldExit())
        return false;

    if (getCurrentPresetName() == defaultPresetName)
        setPresetOwned(true);
    return true;
}

void InternalPlugin::loadNodeScenes(juce::ValueTree tree)
{
    // The job's own copy of the node: creating a missing child changes nothing anyone else sees.
    inNode.loadScene(tree.getOrCreateChildWithName(StateIds::inNode, nullptr));
    outNode.loadScene(tree.getOrCreateChildWithName(StateIds::outNode, nullptr));
    if (isMaster && effectsHost != nullptr)
        effectsHost->loadEffectsChain(tree);
}

bool InternalPlugin::isLoading()
{
    // A state is not loaded while the effects it restored into the chain are still applying theirs.
    return (loadSaveThread != nullptr && loadSaveThread->isLoadingNow())
           || (effectsHost != nullptr && effectsHost->isLoading());
}

bool InternalPlugin::isSaving() { return loadSaveThread != nullptr && loadSaveThread->isSavingNow(); }

//==== Metadata =======================================================================================
juce::ValueTree InternalPlugin::getSavedStateSnapshot() const
{
    const juce::ScopedLock sl(stateHandlesLock);
    return state;
}

void InternalPlugin::setMetadata(juce::ValueTree preset)
{
    const juce::ScopedTryLock metadataLock(presetLock);
    if (! metadataLock.isLocked() || ! preset.isValid())
        return;

    const juce::ScopedLock sl(stateHandlesLock);
    meta.copyPropertiesFrom(preset, nullptr);
    if (const auto asset = preset.getChildWithName(StateIds::asset); asset.isValid())
    {
        // Readers use the first "asset": older ones would only pile up with every load.
        for (auto old = meta.getChildWithName(StateIds::asset); old.isValid();
             old = meta.getChildWithName(StateIds::asset))
            meta.removeChild(old, nullptr);
        meta.addChild(asset.createCopy(), 0, nullptr);
    }
    meta.removeChild(meta.getChildWithName(StateIds::legacyState), nullptr);
    savedMeta = meta.createCopy();
}

void InternalPlugin::clearMetaAndState()
{
    const juce::ScopedLock sl(stateHandlesLock);
    meta = juce::ValueTree("meta");
    savedMeta = meta.createCopy();
    stateNode = juce::ValueTree(StateIds::root);
}

bool InternalPlugin::isMetadataEdited() const
{
    const juce::ScopedLock sl(stateHandlesLock);
    return ! meta.isEquivalentTo(savedMeta);
}

juce::String InternalPlugin::getCurrentPresetName() const
{
    const juce::ScopedLock sl(stateHandlesLock);
    const auto name = meta[StateIds::name].toString();
    return name.isNotEmpty() ? name : stateNode[StateIds::loadedPreset].toString();
}

void InternalPlugin::setStatus(const juce::String& message, float progressPercent)
{
    statusMessage = message;
    // The veil draws a bar of this many percent; a value from outside 0..100 would draw past its frame.
    statusProgress = std::isfinite(progressPercent) ? juce::jlimit(0.0f, 100.0f, progressPercent) : 0.0f;
}
