#include "turntable/VantorelProcessor.h"

#include "framework/plugin/HostParameterValues.h"
#include "framework/plugin/PluginViews.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"
#include "sampler/player/SamplePlayer.h"
#include "turntable/HostParameterFollower.h"
#include "turntable/deck/TurntableManager.h"
#include "turntable/vinyl/VinylAdaptor.h"

namespace
{
bool hasTwoToFourChannels(const juce::AudioChannelSet& set) { return set.size() >= 2 && set.size() <= 4; }
constexpr int savingPollMs = 20;
constexpr juce::uint32 playerLoadWaitMs = 3000;
} // namespace

juce::AudioProcessor::BusesProperties VantorelProcessor::vantorelBuses()
{
    return BusesProperties()
        .withInput(inputBusName, juce::AudioChannelSet::stereo(), true)
        .withOutput(outputBusName, juce::AudioChannelSet::stereo(), true);
}

VantorelProcessor::VantorelProcessor()
    : InternalPlugin(vantorelBuses()),
      bypass(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "byps", 1 }, "Bypass", false))
{
    // The input is the timecode carrier: it must never reach "Out", not even while a fade opens or closes.
    setFadesToSilence(true);

    turntableManager = std::make_unique<TurntableManager>();
    turntableManager->createTurntables(1);

    while (samplers.size() < numPlayers)
    {
        auto* player = samplers.add(new SamplePlayer());
        player->setIndex(samplers.size() - 1);
        player->linkToTurntable(getDeck());
    }
    turntableManager->linkSamplers(samplers);

    createHostParameters();
    initParams();
    if (auto* deck = getDeck())
        deck->connectSamplers(juce::Array<SamplePlayer*>(samplers.getRawDataPointer(), samplers.size()));
    if (auto* scratch = getMidiParam(1))
        scratchFollower = std::make_unique<HostParameterFollower>(*scratch, [this] { return useAutomation; });
    getMetaTree().addListener(this);
}

VantorelProcessor::~VantorelProcessor()
{
    // Settings are saved unless a load is running: a half-loaded preset must not become the stored setup.
    if (! isLoading())
    {
        saveSettings();
        while (isSaving())
            juce::Thread::sleep(savingPollMs);
    }
    stopLoadThreads();
    getMetaTree().removeListener(this);
    setSavesSettingsOnDestruction(false);
    scratchFollower.reset();
    while (! samplers.isEmpty())
        samplers.removeLast();
    turntableManager.reset();
}

// "Play 1" to "Play 5" re-expose each player's launch button. "Crossfade" is a setting of the deck manager
// (not part of the state); "Scratch" is the deck's speed, which the deck's own scene restores.
void VantorelProcessor::createHostParameters()
{
    const juce::NormalisableRange<float> unit { 0.0f, 1.0f };

    addParam(new MidiParam("Crossfade", turntableManager->getCrossfade()));

    if (auto* deck = getDeck())
    {
        auto* scratch = addParam(new MidiParam("Scratch", deck->param(Turntable::scratchParam)));
        scratch->setQProps(QuantizeNone, { -8.0f, 8.0f, 0.0f, 0.33f, true }, 0, true);
        scratch->setMetaParameter(true);
    }

    for (int i = 1; i <= numPlayers; ++i)
    {
        const auto playName = "Play " + juce::String(i);
        auto* launch = samplers[i - 1]->getMidiParam(SamplePlayer::launchParam);
        auto* play = addParam(launch != nullptr ? new MidiParam(playName, *launch) : new MidiParam(playName, unit));
        play->setName(playName);
        play->setMetaParameter(true);
        // The value is shared, so the quantisation is the launch button's own.
        if (i == 1)
            play->setBeatQuant(BeatQuantizations::allInts);
    }

    // The crossfader, the deck and the sample players read all seven inside the oversampled block.
    for (auto* p : getParamArray())
        p->setReadAtInternalRate(true);
}

Turntable* VantorelProcessor::getDeck() const noexcept
{
    return turntableManager != nullptr ? turntableManager->getTurntable(0) : nullptr;
}

bool VantorelProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (wrapperType == wrapperType_Standalone)
        return true;
    return hasTwoToFourChannels(layouts.getMainInputChannelSet())
           && hasTwoToFourChannels(layouts.getMainOutputChannelSet());
}

const juce::String VantorelProcessor::getInputChannelName(int channel) const
{
    static const char* const names[] = { "Vinyl 1-L", "Vinyl 1-R", "Vinyl 2-L", "Vinyl 2-R" };
    return juce::isPositiveAndBelow(channel, 4) ? juce::String(names[channel]) : juce::String("none");
}

const juce::String VantorelProcessor::getOutputChannelName(int channel) const { return juce::String(channel + 1); }

void VantorelProcessor::setPlayHead(juce::AudioPlayHead* head)
{
    if (head == nullptr || head == getPlayHead())
        return;
    InternalPlugin::setPlayHead(head);
    turntableManager->setPlayHead(head);
    for (auto* player : samplers)
        player->setPlayHead(head);
}

//==== The deck's inputs ==============================================================================
AudioNode* VantorelProcessor::getVinylAudioNode() const
{
    auto* deck = getDeck();
    return deck != nullptr ? &deck->getVinylAdaptor().getVinylNode() : nullptr;
}

TimecodeReader::VinylType VantorelProcessor::getVinylControlType(int deck) const
{
    auto* t = turntableManager->getTurntable(deck);
    return t != nullptr ? t->getVinylAdaptor().getVinylType() : TimecodeReader::none;
}

int VantorelProcessor::getVinylChansIndex(int deck) const
{
    auto* t = turntableManager->getTurntable(deck);
    return t != nullptr ? t->getVinylAdaptor().getChannel() / 2 : 0;
}

void VantorelProcessor::setVinylControl(int deck, TimecodeReader::VinylType type)
{
    auto* t = turntableManager->getTurntable(deck);
    if (t == nullptr)
        return;
    if (type < 1)
    {
        t->getVinylAdaptor().setEnabled(false);
        return;
    }
    t->getVinylAdaptor().setEnabled(true);
    t->getVinylAdaptor().setType(type);
}

void VantorelProcessor::setToUseAutomation(bool on)
{
    useAutomation = on;
    if (auto* deck = getDeck())
        deck->setAutomationMode(on);
}

//==== Preparation and the block ======================================================================
void VantorelProcessor::prepareToPlay_internal(double sampleRate, int internalBlockSize)
{
    // The same internal rate and block the pipeline publishes for a master: this also covers a first
    // preparation before the processor became the master. Bar lengths in samples use the host's rate.
    getSharedData().setInternalSampleRate(static_cast<float>(sampleRate));
    getSharedData().setInternalBlockSize(internalBlockSize);
    getSharedData().setDeviceSampleRate(static_cast<double>(getHostSampleRate()));
    setAsMasterProcessor(true);
    midiCopy.ensureSize(4096);

    turntableManager->prepareToPlay(sampleRate, internalBlockSize);
    for (auto* player : samplers)
        player->prepareToPlay(sampleRate, internalBlockSize);
    if (auto* deck = getDeck())
        deck->getEnabledParam().setParamValue(1.0f);

    limiter.setAttack(static_cast<float>(sampleRate / 1000.0));
    limiter.setRelease(static_cast<float>(sampleRate * 100.0 / 1000.0));
}

void VantorelProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midiCopy.clear();
    midiCopy.addEvents(midi, 0, -1, 0);

    if (! samplers.isEmpty() && samplers.getUnchecked(0)->getArmToRecord() != armToRecord)
        for (auto* player : samplers)
            player->setArmToRecord(armToRecord);

    if (getSampleRate() <= 0.0)
        return;

    turntableManager->processBlock(buffer, midiCopy);
    limiter.process(buffer);
}

//==== Scenes and settings ============================================================================
void VantorelProcessor::saveScene(juce::ValueTree tree)
{
    if (! tree.isValid())
        return;
    tree.getOrCreateChildWithName(sceneNodeId, nullptr);
    for (auto* player : samplers)
    {
        auto node = tree.getOrCreateChildWithName("Sampler" + juce::String(player->getIndex()), nullptr);
        if (getSharedData().isUserAdmin() && player->getPack() == userPackName && getPack() != userPackName)
            player->setPack(getPack());
        player->saveToTree(node);
    }
    turntableManager->saveScene(tree);
}

void VantorelProcessor::loadScene(juce::ValueTree tree)
{
    if (! tree.isValid())
        return;
    tree.getOrCreateChildWithName(sceneNodeId, nullptr);
    const bool owned = isPresetOwned();
    for (auto* player : samplers)
    {
        auto node = tree.getOrCreateChildWithName("Sampler" + juce::String(player->getIndex()), nullptr);
        // A host state's "Play" value stays as restored: the unload and the player's own load (which may
        // end after this one) would show a host a released button until the last restore of this load.
        player->keepLaunchValueThroughNextLoad(
            HostParameterValues::keeps(tree, "Play " + juce::String(samplers.indexOf(player) + 1)));
        player->clear();
        player->loadFromTree(node);
        player->setPresetOwned(owned);
        if (player->getLinkedTurntable() == nullptr)
            player->linkToTurntable(getDeck());
    }
    if (auto* deck = getDeck())
        deck->keepSpeedThroughNextLoad(HostParameterValues::keeps(tree, "Scratch"));
    turntableManager->loadScene(tree);
    waitForPlayerLoads();
    // A player whose node held nothing to apply never reached the scene load that ends the keeping.
    for (auto* player : samplers)
        if (! player->isStateLoadPending())
            player->keepLaunchValueThroughNextLoad(false);
}

void VantorelProcessor::waitForPlayerLoads()
{
    // Each player applies its node on its own load/save thread after a message-thread post. A load of the
    // processor ends once its players' loads have, so that what it saves next is what it restored. On the
    // message thread the posts could not arrive while it waited, so it does not wait there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;
    auto pending = [this] {
        for (auto* player : samplers)
            if (player->isStateLoadPending() || player->isLoading())
                return true;
        return false;
    };
    const auto end = juce::Time::getMillisecondCounter() + playerLoadWaitMs;
    while (pending() && juce::Time::getMillisecondCounter() < end && ! juce::Thread::currentThreadShouldExit())
        juce::Thread::sleep(savingPollMs);
}

void VantorelProcessor::loadAudio(juce::File file)
{
    for (auto* player : samplers)
        if (! player->isLoaded())
        {
            player->loadAudio(file);
            player->focus();
            return;
        }
    displayMessageWindow("No Empty Players");
}

void VantorelProcessor::loadSettings()
{
    InternalPlugin::loadSettings();
    if (settingsLoadMustStop())
        return;
    if (! growChainsForSettings())
    {
        cutSettingsLoadShort();
        return;
    }
    {
        const juce::ScopedLock sl(getSharedData().getSettingsLock());
        auto& tree = getSettingsTree();
        turntableManager->loadSettings(tree);
        liveScratch = tree.getProperty(liveScratchId, false);
    }
    // The settings put the crossfader in the middle. When they load on their own job, a host may already
    // have restored a state and must read its own crossfader back: the last restored state's value returns
    // at once, where waiting for that state's load job would leave the middle in between.
    HostParameterValues::restore(*this, getSavedStateSnapshot(), { "Crossfade" });
    for (auto* player : samplers)
        player->linkToTurntable(getDeck());
    {
        const juce::ScopedLock sl(getSharedData().getSettingsLock());
        for (auto* player : samplers)
            player->loadSettings(getSettingsTree());
    }
    sendChangeMessage();
}

bool VantorelProcessor::growChainsForSettings()
{
    // The chains grow first, outside the settings lock: slots are added under the message manager's lock,
    // and the message thread may be waiting for the settings lock meanwhile. Loading their maps under the
    // lock then finds every slot there.
    juce::ValueTree stored;
    {
        const juce::ScopedLock sl(getSharedData().getSettingsLock());
        stored = getSettingsTree().createCopy();
    }
    if (! turntableManager->growChainsForSettings(stored))
        return false;
    for (auto* player : samplers)
        if (! player->growChainForSettings(stored))
            return false;
    return true;
}

void VantorelProcessor::saveSettings()
{
    // The message manager's lock before the settings lock, never the other way round (see
    // growChainsForSettings): the chains save their maps under it. The destroying thread holds it already
    // or is the message thread; a thread asked to stop saves nothing, which keeps the stored settings whole.
    const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
    if (! mml.lockWasGained())
        return;
    {
        const juce::ScopedLock sl(getSharedData().getSettingsLock());
        auto& tree = getSettingsTree();
        turntableManager->saveSettings(tree);
        tree.setProperty(liveScratchId, liveScratch, nullptr);
        for (auto* player : samplers)
            player->saveSettings(tree);
    }
    InternalPlugin::saveSettings();
}

//==== Store answers ==================================================================================
void VantorelProcessor::API_InfoFinished(API_Adaptor::Response answer)
{
    // Failed answers never arrive here: the framework drops every answer that carries "error_message".
    if (answer.url.toString(false) == ServiceAddress::endpoint("presets/purchase/"))
        for (auto* player : samplers)
            player->setPresetOwned(true);
}

void VantorelProcessor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    InternalPlugin::valueTreePropertyChanged(tree, property);
    if (property.toString() != "owned" || tree != getCurrentMetadata())
        return;
    // The change may come with the metadata lock held, on any thread: the players follow on the message thread.
    const bool owned = tree[property];
    juce::WeakReference<InternalPlugin> weak(this);
    juce::MessageManager::callAsync([weak, owned] {
        if (auto* self = dynamic_cast<VantorelProcessor*>(weak.get()))
            for (auto* player : self->samplers)
                player->setPresetOwned(owned);
    });
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* VantorelProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* VantorelProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
juce::Component* VantorelProcessor::getDebugView() { return ViewMakers<PluginViews::DebugView>::make(*this); }
