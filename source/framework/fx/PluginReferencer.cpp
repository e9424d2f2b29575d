#include "framework/fx/PluginReferencer.h"

#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"
#include "framework/plugin/InternalPlugin.h"

namespace
{
// Set while a slot restores a scene on this thread: the requests it makes are part of a state's load, which
// the slot reports (isLoading) until they are carried out. A user's choice in the rack is not.
thread_local bool restoringScene = false;
} // namespace

//==== Message thread =================================================================================
PluginReferencer::PluginReferencer(EffectsHost* chain, int slotNumber) : host(chain)
{
    // For the calling thread, whose stop ends the wait; construction goes on either way (a chain grows
    // only after it gained the lock itself).
    const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
    effect = new PluginEffect(chain);
    if (chain != nullptr)
        hostName = chain->getDisplayName();
    for (int i = 0; i < numPlaceholders; ++i)
    {
        auto* p = addParam(new MidiParam("FX" + juce::String(slotNumber) + "." + juce::String(i), { 0.0f, 1.0f }));
        p->setName("");
        p->setEnabled(false);
    }
    loadRequest.addChangeListener(this);
    effect->addChangeListener(this);
}

PluginReferencer::~PluginReferencer()
{
    // Slots go with their chain, on the thread that destroys the owner; it holds the lock or is the message
    // thread. A worker asked to stop goes on without it.
    const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
    masterReference.clear();
    loadRequest.removeChangeListener(this);
    effect->removeChangeListener(this);
    effect = nullptr;
}

bool PluginReferencer::isLoading()
{
    if (requestsPosted.load() != requestsHandled.load())
        return true;
    // While the effect is swapped, or its lock is held (a block on the audio thread, a restore on the message
    // thread), the last answer stands: nothing here ever waits.
    const juce::SpinLock::ScopedTryLockType swap(effectSwap);
    if (! swap.isLocked())
        return builtInWasLoading.load();
    const juce::ScopedTryLock sl(effect->getLock());
    if (! sl.isLocked())
        return builtInWasLoading.load();
    // A built-in's state is pending from the moment the slot hands it over until its own job has applied it.
    auto* builtIn = effect->getBuiltIn();
    const bool loading = builtIn != nullptr && (builtIn->isStateLoadPending() || builtIn->isLoading());
    builtInWasLoading = loading;
    return loading;
}

void PluginReferencer::postLoadRequest()
{
    if (restoringScene)
        ++requestsPosted;
    loadRequest.sendChangeMessage();
}

juce::PluginDescription PluginReferencer::getWantedDescription() const
{
    const juce::ScopedLock sl(wantedLock);
    return wanted;
}

void PluginReferencer::setWanted(const juce::PluginDescription& description)
{
    const juce::ScopedLock sl(wantedLock);
    wanted = description;
}

void PluginReferencer::setParamsEnabled(bool on)
{
    for (auto* p : getParamArray())
        p->setEnabled(on);
}

void PluginReferencer::loadPlugin(const juce::PluginDescription& description, bool resetState)
{
    if (description.name.isEmpty())
        return;
    if (resetState)
    {
        effect->clearState();
        effect->getEnabledParam().setParamValue(1.0f);
    }
    setWanted(description);
    if (description.uniqueId == 0 && description.category == InternalPlugin::pluginCategory)
        juce::SharedResourcePointer<KnownPlugins>()->clearPluginList();
    postLoadRequest();
}

void PluginReferencer::loadPlugin(int menuResult, bool effects, bool instruments)
{
    if (! effects && ! instruments)
        return;
    juce::SharedResourcePointer<KnownPlugins> known;
    const auto list = effects && instruments ? known->getList().getTypes()
                      : effects              ? known->getEffectsList()
                                             : known->getInstrumentsList();
    const int index = juce::KnownPluginList::getIndexChosenByMenu(list, menuResult);
    if (juce::isPositiveAndBelow(index, list.size()))
        loadPlugin(list.getReference(index), true);
}

void PluginReferencer::removePlugin()
{
    if (effect->isLoaded())
    {
        if (auto* instance = effect->getInstance())
            instance->suspendProcessing(true);
        effect->getEnabledParam().setParamValue(0.0f);
        setWanted({});
        effect->clearState();
    }
    // The placeholders are relinked on the message thread; from another thread the posted request's refresh
    // disables them there.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        setParamsEnabled(false);
    postLoadRequest();
}

void PluginReferencer::destroyPlugin()
{
    if (effect->isLoaded())
    {
        effect->getInstance()->suspendProcessing(true);
        effect->removePlugin();
    }
    for (int i = 0; i < getNumParams(); ++i)
    {
        auto* p = getMidiParam(i);
        p->linkToParam(nullptr, true, true);
        p->setName("p." + juce::String(i));
        p->setMaxRange(0.0f, 1.0f);
        p->setRange(0.0f, 1.0f);
        p->setUnits("");
        p->setEnabled(false);
        p->sendChangeMessage();
    }
    sendChangeMessage();
}

void PluginReferencer::refreshLoadedPlugin()
{
    // Every scene request posted until now is carried out here, whichever way this returns; a later one brings
    // its own message.
    const int handling = requestsPosted.load();
    const struct Handled
    {
        std::atomic<int>& handled;
        int upTo;
        ~Handled() { handled = upTo; }
    } handled { requestsHandled, handling };

    std::unique_ptr<MasterPluginScope> scope;
    if (host != nullptr)
        scope = std::make_unique<MasterPluginScope>(host->getOwner());

    const auto want = getWantedDescription();
    if (effect->getLoadedPluginDesc().uniqueId != want.uniqueId)
    {
        if (want.uniqueId == 0)
        {
            destroyPlugin();
            return;
        }
        if (want.category == InternalPlugin::pluginCategory)
        {
            auto* builtIn = InternalPlugin::CreatePluginInstance(want.uniqueId);
            if (builtIn == nullptr)
                return;
            builtIn->setRunModulation(true);
            builtIn->setLoadDefaultPreset(false);
            effect->setPlugin(builtIn, want.createIdentifierString());
        }
        else
        {
            effect->loadPlugin(want, true);
        }
        if (! effect->isLoaded())
            return;
    }
    effect->refreshState();
    linkToOtherParamArray(effect.get());
    setParamsEnabled(effect->isLoaded() && effect->getEnabledParam().getParamValue() != 0.0f);
    sendChangeMessage();
}

void PluginReferencer::setPluginEffect(PluginEffect* newEffect)
{
    PluginEffect::Ptr incoming = newEffect != nullptr ? newEffect : new PluginEffect(host);
    PluginEffect::Ptr outgoing;
    effect->removeChangeListener(this);
    {
        const juce::SpinLock::ScopedLockType sl(effectSwap);
        outgoing = effect;
        effect = incoming;
    }
    effect->addChangeListener(this);
    linkToOtherParamArray(effect.get());
    sendChangeMessage();
}

void PluginReferencer::saveScene(juce::ValueTree tree)
{
    // A scene still on its way into the slot is what the slot holds: a save taken meanwhile keeps it whole.
    if (requestsPosted.load() != requestsHandled.load())
    {
        const juce::ScopedLock sl(effect->getLock());
        if (const auto pending = effect->getStateNode(); pending.isValid() && pending.hasProperty("pluginName"))
        {
            tree.copyPropertiesAndChildrenFrom(pending, nullptr);
            return;
        }
    }
    if (isLoaded())
        effect->saveScene(tree);
}

void PluginReferencer::loadScene(juce::ValueTree tree)
{
    const juce::ScopedValueSetter<bool> restoring(restoringScene, true);
    effect->setStateNode(tree);
    const auto id = tree.getProperty("pluginName").toString();
    if (id.isNotEmpty())
    {
        if (auto found = KnownPlugins::findType(id))
            loadPlugin(*found, false);
    }
    else
    {
        removePlugin();
    }
    if (! effect->isLoaded())
        effect->getEnabledParam().setParamValue(0.0f);
}

void PluginReferencer::saveMap(juce::ValueTree tree)
{
    auto node = tree.getOrCreateChildWithName("plugRefNode", nullptr);
    effect->saveMap(node);
    saveSettings(node);
}

void PluginReferencer::loadMap(juce::ValueTree tree)
{
    auto node = tree.getOrCreateChildWithName("plugRefNode", nullptr);
    effect->loadMap(node);
    loadSettings(node);
}

void PluginReferencer::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &loadRequest)
        refreshLoadedPlugin();
    else if (source == effect.get())
        setParamsEnabled(effect->getEnabledParam().getParamValue() != 0.0f && effect->isLoaded());
    sendChangeMessage();
}

//==== Audio thread ===================================================================================
void PluginReferencer::processLearn(juce::MidiBuffer& midi, juce::MidiBuffer& unused)
{
    for (auto* p : getParamArray())
        p->processMidi(midi, unused, {}, -1.0f);
    const juce::SpinLock::ScopedTryLockType sl(effectSwap);
    if (sl.isLocked())
        effect->processLearn(midi, unused);
}

void PluginReferencer::processEffect(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::SpinLock::ScopedTryLockType sl(effectSwap);
    if (sl.isLocked())
        effect->processBlock(buffer, midi);
}

void PluginReferencer::adoptInstance(juce::AudioPluginInstance* instance)
{
    effect->setPlugin(instance);
    if (! effect->isLoaded())
        return;
    setWanted(effect->getLoadedPluginDesc());
    linkToOtherParamArray(effect.get());
    setParamsEnabled(effect->getEnabledParam().getParamValue() != 0.0f);
    sendChangeMessage();
}
