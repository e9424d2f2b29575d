#include "framework/plugin/InternalPlugin.h"

#include "framework/plugin/PluginViews.h"
#include "framework/state/PlugLoadSave.h"
#include "framework/state/PresetScanner.h"
#include "framework/state/PresetSearcher.h"
#include "framework/util/AccountAnswer.h"
#include "modulation/oscillators/BlepTable.h"

thread_local juce::WeakReference<InternalPlugin> activeMasterPlugin;

namespace
{
// Set by the first initParams() of the process: the account data is asked for once.
std::atomic<bool> refreshingUserData { false };

constexpr int masterEffectSlots = 4;
constexpr int usageReportRetryMs = 100;

juce::NormalisableRange<float> unitRange() { return { 0.0f, 1.0f, 0.0f, 1.0f }; }

std::unique_ptr<MidiParam> makeParam(const juce::String& name)
{
    return std::make_unique<MidiParam>(name, unitRange());
}

void makeSwitch(MidiParam& p, juce::Colour colour, int buttonMode)
{
    p.setButtonMode(buttonMode);
    p.setMaxRange(0.0f, 1.0f);
    p.getParam()->setWholeStep();
    p.getParam()->setColor(colour, true);
}

juce::CriticalSection& tearDownHookLock()
{
    static juce::CriticalSection lock;
    return lock;
}

InternalPlugin::TearDownHook& tearDownHook()
{
    static InternalPlugin::TearDownHook hook;
    return hook;
}

void runMasterTearDownHook()
{
    // Windows may only be deleted on the message thread; a host that destroys the plug-in elsewhere
    // has closed its editor and the panels' own owners first.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || ! messageManager->currentThreadHasLockedMessageManager())
        return;

    InternalPlugin::TearDownHook hook;
    {
        const juce::ScopedLock sl(tearDownHookLock());
        hook = tearDownHook();
    }
    if (hook)
        hook();
}
} // namespace

InternalPlugin::TearDownHook InternalPlugin::setMasterTearDownHook(TearDownHook hook)
{
    const juce::ScopedLock sl(tearDownHookLock());
    std::swap(tearDownHook(), hook);
    return hook;
}

//==== Construction and tear-down =====================================================================
InternalPlugin::InternalPlugin(const juce::AudioProcessor::BusesProperties& buses) : juce::AudioPluginInstance(buses)
{
    gesturingIndices.ensureStorageAllocated(64);
    recordLengthParam = makeParam("none");
    recordSyncParam = makeParam("none");

    enabledParam = makeParam("intPlugEnabled");
    gainParam = makeParam("Gain");
    mixParam = makeParam("Mix");
    wetDryRamp.setCurrentAndTargetValue(1.0f);
    liveParam = makeParam("Live");

    limiter.setThreshold(0.0f);
    limiter.setAttack(44.1f);
    limiter.setRelease(4410.0f);

    if (auto* master = activeMasterPlugin.get())
        masterPlugin = master;

    // The band-limited step tables take milliseconds to build: build them here, on the creating
    // thread, so that no oscillator's first block ever builds them on the audio thread.
    BlepTable::warmUp();

    if (! MySharedData::isValidatorProcess())
        sharedData->refreshStyleSheet();

    inNode.setPluginName(getName());
    outNode.setPluginName(getName());

    applyStandardParameterSettings();
    uniqueId = -1;

    loadSaveThread = std::make_unique<PlugLoadSave>(*this);
    presetSearcher = std::make_unique<PresetSearcher>(*this);
    loadDefaultPresetOnFirstPrepare = true;

    initModulation();

    API_Adaptor::setUserData(sharedData->getUserData());
    sharedData->registerInstance(this);

    juce::WeakReference<InternalPlugin> weak(this);
    apiAdaptor.onResponse = [weak] {
        if (auto* self = weak.get())
            self->APIAdaptorFinished();
    };
}

void InternalPlugin::applyStandardParameterSettings()
{
    gainParam->setParamValue(1.0f);
    gainParam->setMaxRange(-20.0f, 20.0f);
    gainParam->setRange(-20.0f, 20.0f);
    gainParam->setUnits("dB");

    // Every effect starts fully wet, also one that gives its "Mix" another default for a reset.
    mixParam->setRange(0.0f, 100.0f);
    mixParam->setParamValue(100.0f);
    mixParam->setDefaultValue(1.0f, true);
    mixParam->setUnits("%");

    liveParam->setParamValue(0.0f);
    makeSwitch(*liveParam, juce::Colours::lightblue, MidiParam::toggle);
    liveParam->setDefaultValue(0.0f, true);
    liveParam->changeCallback = [this] { liveChanged(); };

    enabledParam->setName("Enabled");
    enabledParam->setParamValue(1.0f);
    makeSwitch(*enabledParam, juce::Colours::gold, MidiParam::toggle);
    enabledParam->setDefaultValue(1.0f, true);
    enabledParam->setSettingsMode(MidiParam::wholeSceneInSettings);

    recordLengthParam->setQProps(QuantizeBeat, { 0.25f, 4.0f, 0.0f, 0.255958f }, 0, true);
    recordLengthParam->setBeatQuant(BeatQuantizations::straight);
    recordLengthParam->setUnits("meas");
    // The skew first: it keeps the normalised position, so a value set before it would move.
    recordLengthParam->setSkewFactorFromMidPoint(1.0);
    recordLengthParam->setParamValue(1.0f);
    recordLengthParam->setValueLabels({ "1/4", "1/2", "1", "2", "4" }, true);
    recordLengthParam->setDisplayFormat("1/");

    makeSwitch(*recordSyncParam, juce::Colours::gold, MidiParam::continuous);
}

void InternalPlugin::liveChanged()
{
    const bool isLive = liveParam->getParamValue() != 0.0f;
    enabledParam->setButtonMode(isLive ? MidiParam::momentary : MidiParam::toggle);
    enabledParam->getParam()->setColor(isLive ? juce::Colours::lightblue : juce::Colours::gold, true);
    liveParam->updateValue(isLive ? 1.0f : 0.0f, false, 0.0);
    enabledParam->setMaxRange(0.0f, 1.0f);
    enabledParam->getParam()->setWholeStep();
}

InternalPlugin::~InternalPlugin()
{
    sharedData->deregisterInstance(this);
    askWorkersToStop();
    // First, so that no thread below stays waiting on the service and no answer arrives any more.
    apiAdaptor.shutDown();
    stopPresetScanner();
    presetSearcher->stopThread(3000);
    if (effectsHost != nullptr)
        effectsHost->removeChangeListener(this);
    stopLoadThreads();
    masterReference.clear();
    meta.removeListener(this);
    state.removeListener(this);
    cancelPendingUpdate();

    if (isMaster)
        runMasterTearDownHook();

    if (isMaster && savesSettingsOnDestruction)
        saveSettings();

    // Parameters registered with the host are owned by the processor's parameter tree.
    const auto& registered = getParameters();
    for (auto* p : registered)
        p->removeListener(this);
    clearParams([&registered](MidiParam* p) { return registered.contains(p); });
}

void InternalPlugin::askWorkersToStop()
{
    // Every worker of this object is told before any is waited for: each then leaves at its next check, and
    // none is left waiting for a lock or for the message thread on behalf of another not yet told.
    if (loadSaveThread != nullptr)
        loadSaveThread->signalThreadShouldExit();
    if (presetSearcher != nullptr)
        presetSearcher->signalThreadShouldExit();
    if (presetScanner != nullptr)
        presetScanner->signalThreadShouldExit();
}

void InternalPlugin::stopLoadThreads()
{
    askWorkersToStop();
    if (loadSaveThread != nullptr && loadSaveThread->isThreadRunning())
        loadSaveThread->stopThread(6000);
}

//==== Plug-in object =================================================================================
void InternalPlugin::initParams()
{
    auto& processor = static_cast<juce::AudioProcessor&>(*this);

    for (int i = getParameters().size(); i < params.size(); ++i)
    {
        auto* p = params.getUnchecked(i);
        processor.addParameter(p);
        p->addListener(this);
    }

    if (! refreshingUserData.exchange(true))
        refreshUserMeta(false);
}

void InternalPlugin::refreshUserMeta(bool wait)
{
    if (! sharedData->hasRealEmail() || sharedData->getUserData().hasProperty(MySharedData::userIdId))
        return;

    const auto answer = apiAdaptor.getUserInfo(sharedData->getEmail(), wait);
    // The account data only: a token or credential of the answer stays out of the user data.
    if (wait)
        sharedData->update_QV_UserData(AccountAnswer::withoutSecrets(answer));
}

void InternalPlugin::setAsMasterProcessor(bool master)
{
    isMaster = master;
    if (master)
        sharedData->registerInstance(this);

    for (auto* p : params)
        p->setProcessorParameter(true);

    if (isMaster && effectsHost == nullptr)
    {
        effectsHost = std::make_unique<EffectsHost>(this);
        effectsHost->setName("FXHost");
        effectsHost->setDisplayName("Effects Host");
        effectsHost->getPluginRef(masterEffectSlots - 1);
        effectsHost->addChangeListener(this);
    }

    if (master)
    {
        juce::WeakReference<InternalPlugin> weak(this);
        juce::MessageManager::callAsync([weak] {
            if (auto* self = weak.get())
                self->loadSettingsIfNeeded();
        });
    }
}

void InternalPlugin::focus()
{
    if (sharedData->getFocused() == this)
        return;
    sharedData->setFocused(this);
    sendChangeMessage();
}

bool InternalPlugin::isFocused() const { return sharedData->getFocused() == this; }

void InternalPlugin::setDirty(bool)
{
    if (meta.isValid())
        sendChangeMessage();
}

float InternalPlugin::getPlugVersion() const
{
    juce::PluginDescription description;
    fillInPluginDescription(description);
    return description.version.getFloatValue();
}

void InternalPlugin::PingUsageStats()
{
    if (! isMaster || usageReported)
        return;
    // The report goes to the service the settings name, and an editor can open before they are read (the
    // stand-alone program's does, at start): it asks again until they are, while this object lives. This
    // object's own settings tree names it once its load has ended; a load on its way holds the lock.
    bool settingsRead = false;
    {
        const juce::ScopedTryLock sl(sharedData->getSettingsLock());
        settingsRead = sl.isLocked() && settings.hasProperty(pluginNameId);
    }
    if (! settingsRead)
    {
        juce::Timer::callAfterDelay(usageReportRetryMs, [weak = juce::WeakReference<InternalPlugin>(this)] {
            if (auto* self = weak.get())
                self->PingUsageStats();
        });
        return;
    }
    usageReported = true;
    apiAdaptor.pingUsageStats(getName(), getPlugVersion());
}

juce::Identifier InternalPlugin::getNodeName() const
{
    const auto filtered = MidiLearner::filterIdentifier(getName());
    return filtered.isNotEmpty() ? juce::Identifier(filtered) : juce::Identifier("invalid");
}

void InternalPlugin::fillInPluginDescription(juce::PluginDescription& d) const
{
    d.name = d.descriptiveName = d.fileOrIdentifier = getName();
    d.pluginFormatName = pluginFormatName;
    d.category = pluginCategory;
    d.manufacturerName = manufacturerName;
    d.version = versionString;
    d.uniqueId = uniqueId;
    d.deprecatedUid = uniqueId;
    d.lastFileModTime = juce::Time(0);
    d.numInputChannels = getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();
    d.isInstrument = reportsAsInstrument();
}

//==== Play head ======================================================================================
void InternalPlugin::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    if (newPlayHead == nullptr || newPlayHead == getPlayHead())
        return;
    juce::AudioPluginInstance::setPlayHead(newPlayHead);
}

//==== Master scope ===================================================================================
MasterPluginScope::MasterPluginScope(InternalPlugin* p) : previous(activeMasterPlugin) { activeMasterPlugin = p; }

MasterPluginScope::~MasterPluginScope() { activeMasterPlugin = previous; }

InternalPlugin* MasterPluginScope::getActiveMaster() { return activeMasterPlugin.get(); }

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::AudioProcessorEditor* InternalPlugin::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
