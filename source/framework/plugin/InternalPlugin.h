#pragma once

#include "framework/fx/EffectsHost.h"
#include "framework/nodes/AudioNode.h"
#include "framework/nodes/SimpleLimiter.h"
#include "framework/params/ObjectWithParamArray.h"
#include "framework/shared/MySharedData.h"
#include "modulation/sources/AutoMod.h"
#include "modulation/sources/ModSource.h"
#include "online/API_Adaptor.h"
#include "ui/browser/SearchParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

// Base of every processing object: the main processor, the deck, each sample player and every built-in
// effect. It is a plug-in instance, so a built-in effect sits in an effects-chain slot exactly like a
// plug-in of another maker.
class InternalPlugin : public juce::AudioPluginInstance,
                       public juce::Value::Listener,
                       public juce::ChangeBroadcaster,
                       public ObjectWithParamArray,
                       public juce::ChangeListener,
                       public juce::AsyncUpdater,
                       public juce::ValueTree::Listener,
                       public juce::AudioProcessorParameter::Listener
{
public:
    class PlugLoadSave;
    class PresetSearcher;

    // A source list and its running states, copied for the audio thread.
    struct ModSystemSnapshot
    {
        juce::ReferenceCountedArray<AutoMod> sources;
        juce::Array<AutoMod::ModState::Ptr> states;
    };

    static inline const juce::String pluginFormatName { "custom" };
    static inline const juce::String pluginCategory { "Native" };
    static inline const juce::String manufacturerName { "Quorvel Software" };
    static inline const juce::String versionString { "9.37" };

    explicit InternalPlugin(const juce::AudioProcessor::BusesProperties& buses);
    ~InternalPlugin() override;

    //==== juce::AudioProcessor and juce::AudioPluginInstance ========================================
    const juce::String getName() const override { return "Plugin"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    using juce::AudioPluginInstance::processBlock;
    using juce::AudioPluginInstance::processBlockBypassed;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void processBlockBypassed(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}   // passes unchanged
    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    // The editor shell arrives with the plug-in screens; wrappers show their generic editor meanwhile.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 1; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    using juce::AudioPluginInstance::getParameterName;
    const juce::String getParameterName(int index) override;
    const juce::String getInputChannelName(int channel) const override { return juce::String(channel + 1); }
    const juce::String getOutputChannelName(int channel) const override { return juce::String(channel + 1); }
    void fillInPluginDescription(juce::PluginDescription& description) const override;

    //==== Own virtual interface, in slot order =======================================================
    virtual bool loadEffect(std::unique_ptr<juce::PluginDescription> description);
    virtual void globalFocusChanged() {}
    virtual bool isLoading();
    virtual bool isSaving();
    virtual void updateParams() {}
    virtual juce::Array<ModSource> getModSources();
    virtual void prepareToPlay_internal(double sampleRate, int internalBlockSize) = 0;
    virtual void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual bool isPresetOwned();
    virtual void setPresetOwned(bool owned);
    virtual bool isAssetOwned();
    virtual void setAssetOwned(bool owned);
    virtual juce::String getCurrentPresetDebug();
    virtual void refreshPreset() {}
    virtual void uploadAssets(bool) {}
    void valueChanged(juce::Value&) override {}
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;
    virtual juce::Component* createNativeUI() = 0;
    virtual juce::Component* getDebugView() { return nullptr; }
    virtual void loadAudio(juce::File) {}
    virtual void settingsLoaded(juce::ValueTree) {}
    virtual void API_InfoFinished(API_Adaptor::Response) {}
    virtual void API_DownloadFinished(API_Adaptor::Response) {}
    virtual void loadSettings();
    virtual void saveSettings();
    virtual void loadScene(juce::ValueTree) {}
    virtual void saveScene(juce::ValueTree) {}
    virtual void loadSession(juce::ValueTree) {}
    virtual void saveSession(juce::ValueTree) {}
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override {}
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeParentChanged(juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeRedirected(juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}

    //==== Plug-in object =============================================================================
    void stopLoadThreads();
    // Registers with the host every array parameter added since the last call, in array order.
    void initParams();
    void refreshUserMeta(bool wait);
    void setAsMasterProcessor(bool master);
    // Loads the settings the first time it is called (message thread).
    void loadSettingsIfNeeded();
    bool isMasterProcessor() const noexcept { return isMaster; }
    InternalPlugin* getMasterPlugin() const { return masterPlugin.get(); }
    void focus();
    bool isFocused() const;
    void setDirty(bool);
    float getPlugVersion() const;
    void PingUsageStats();
    // Handles the web client's stored answers (see the presets block below).
    void APIAdaptorFinished();

    EffectsHost* getEffectsHost() const noexcept { return effectsHost.get(); }
    AudioNode& getInputNode() noexcept { return inNode; }
    AudioNode& getOutputNode() noexcept { return outNode; }
    MidiParam& getEnabledParam() noexcept { return *enabledParam; }
    MidiParam& getGainParam() noexcept { return *gainParam; }
    MidiParam& getMixParam() noexcept { return *mixParam; }
    MidiParam& getLiveParam() noexcept { return *liveParam; }
    MidiParam& getRecordLengthParam() noexcept { return *recordLengthParam; }
    MidiParam& getRecordSyncParam() noexcept { return *recordSyncParam; }
    SimpleLimiter& getLimiter() noexcept { return limiter; }
    MySharedData& getSharedData() noexcept { return *sharedData; }
    API_Adaptor& getWebClient() noexcept { return apiAdaptor; }
    int getUniqueId() const noexcept { return uniqueId; }
    int getNumModSources() const { return modSources.size(); }
    AutoMod* getModSource(int i) const { return modSources[i].get(); }
    int getModDirtyMask() const noexcept { return modDirtyMask.load(); }
    const juce::Array<int, juce::DummyCriticalSection, 64>& getGesturingIndices() const noexcept { return gesturingIndices; }
    juce::ChangeBroadcaster& getModListBroadcaster() noexcept { return modListBroadcaster; }

    // The node name of this object in scenes: its name reduced to letters, digits and "_".
    juce::Identifier getNodeName() const;

    //==== Settings (InternalPluginSettings.cpp) ======================================================
    // The object's settings tree and the shared data's product trees are touched under the shared
    // data's settings lock.
    static inline const juce::Identifier pluginNameId { "pluginName" };
    static inline const juce::Identifier settingsLoadedId { "loaded" };
    static inline const juce::Identifier armToRecId { "armToRec" };
    static inline const juce::String favouriteKeyPrefix { "favorite" };
    static constexpr int numFavourites = 10;

    void setSetting(const juce::String& key, const juce::var& value);
    juce::var getSetting(const juce::String& key, const juce::var& defaultValue = {}) const;
    juce::String getFavourite(int slot) const;
    void setFavourite(int slot, const juce::String& presetName);

private:
    // Runs the settings load as the load/save thread's settings job; inline when already on that thread.
    void startSettingsLoad();
    //==== End of settings ============================================================================

    //==== Presets, preset metadata and content tools =================================================
    // InternalPluginPresets.cpp, InternalPluginMetadata.cpp, InternalPluginContentTools.cpp.
    // Preset names are proper-cased and matched literally, ignoring case. The metadata, presets and packs
    // trees change on the message thread: other threads post their edits (weak reference to this object).
    // presetLock is the metadata lock: it guards the metadata tree, the preset names list and saving.
public:
    class Preset_Scanner;

    static inline const juce::String userPackName { "User" }, corePackName { "Core" };
    static inline const juce::String presetExtension { ".fx" };

    juce::String getPack() const;
    void setPack(const juce::String& pack);
    void loadPreset(juce::String name, bool force);
    void downloadPreset(const juce::String& name);
    void checkPresetVersion(juce::ValueTree preset);
    void newProgram();
    juce::ValueTree getMetaForPreset(const juce::String& name);
    void addPreset(const juce::File& file);
    void refreshPresetFromFile(const juce::String& name);
    void removePreset(const juce::String& name);
    void renamePreset(const juce::String& oldName, const juce::String& newFilePath);
    void refreshPresetsTree();
    void setPresetsTree(juce::ValueTree tree);
    juce::ValueTree getPresetsTree() const { return presets; }
    juce::StringArray getPresetsList() const;
    void setPreset(int index);
    void nextPreset();
    void prevPreset();
    juce::StringArray getPresetPacks() const;
    juce::StringArray getPresetsInPack(const juce::String& pack) const;
    bool setCurrentProgramByName(juce::String, bool) { return false; }
    void saveCurrentPreset();
    int getAssetId();
    bool purchaseCurrentPreset();
    juce::String getFavorite(int slot);
    void setFavorite(int slot, const juce::String& name) { setFavourite(slot, name); }
    void setCurrentAsFavorite(int slot) { setFavourite(slot, getCurrentPresetName()); }
    void setLiveMode(bool live);
    juce::String getRequestedPresetName() const;
    juce::CriticalSection& getMetadataLock() noexcept { return presetLock; }
    // The user presets folder's folder of this plug-in: Presets/{name}.
    juce::File getUserPluginPresetFolder() const;

    PresetSearcher& getPresetSearcher() noexcept { return *presetSearcher; }
    void getPresetsMatching(const SearchParameters& search, juce::ValueTree results);
    void checkOnlineForPresets();
    void searchForPresets(juce::ValueTree fields);

    void updateLibraryMeta(juce::ValueTree preset, bool fromServer);
    void refreshPresetMeta(bool wait);
    void refreshAssetMeta(bool wait);
    void addAssetMetaData(juce::ValueTree clip, bool force);
    juce::URL getAssetURL();
    juce::File getAssetFile();
    juce::ValueTree getAssetMetaData(juce::ValueTree = {});
    void copyPresetMeta(juce::ValueTree source, juce::ValueTree target);
    juce::ValueTree getPackTree(bool = false);
    juce::var getPresetProperty(const juce::String& key, const juce::var& defaultValue);
    void setPresetProperty(const juce::String& key, const juce::var& value);

    // Administrators only (the "Admin" menu's items 7 to 11 call it with id - 7).
    void launchPresetScanner(int job);
    Preset_Scanner* getPresetScanner() const noexcept { return presetScanner.get(); }
    juce::ValueTree getAssetForPreset(const juce::String& name);

private:
    // Runs f now on the message thread, else posts it there; f is dropped once this object has gone.
    void onMessageThread(std::function<void(InternalPlugin&)> f);
    void handleStoredAnswers();
    void handleFinishedDownload(const API_Adaptor::Response& answer);
    void stepPreset(bool forwards);
    juce::ValueTree metaAsset();
    void stopPresetScanner();

    mutable juce::CriticalSection requestLock;
    juce::String requestedPresetName;
    std::unique_ptr<Preset_Scanner> presetScanner;
    //==== End of presets =============================================================================

protected:
    juce::ValueTree& getSettingsTree() noexcept { return settings; }
    juce::ValueTree& getMetaTree() noexcept { return meta; }
    int uniqueId = -1;
    bool loadDefaultPresetOnFirstPrepare = true;
    bool mixEnabled = false;
    bool runModulation = false;
    bool armToRecord = false;
    juce::String defaultPresetName { "Default" };

private:
    void applyStandardParameterSettings();
    void liveChanged();
    void prepareParameterBuffers(int maxBlockSize);
    void processChunked(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi); // audio thread

    AudioNode inNode { "in" }, outNode { "out" };

    // Modulation hosting: the lists are edited under their own locks; the snapshots are the audio
    // thread's copies.
    juce::ReferenceCountedArray<AutoMod, juce::CriticalSection> modSources, metaSources, midiSources;
    juce::Array<AutoMod::ModState::Ptr, juce::CriticalSection> modStates, metaStates, midiStates;
    ModSystemSnapshot modSnapshot, metaSnapshot, midiSnapshot;
    std::atomic<int> modDirtyMask { 7 };
    bool recordMods = false;
    juce::ChangeBroadcaster modListBroadcaster;

    std::unique_ptr<MidiParam> recordLengthParam, recordSyncParam;

    // Pipeline state.
    bool followHostPlayHead = true;
    float hostSampleRate = 44100.0f;
    int oversamplingFactor = 1;
    int oversamplingThreshold = 96000;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int oversamplerChannels = 0;
    juce::AudioBuffer<float> workBuffer, dryBuffer;
    juce::MidiBuffer chunkMidi;
    int preparedBlockSize = 0;
    struct LoadingFade
    {
        float currentDb = -100.0f, targetDb = -100.0f, step = 0.0f;
        int samplesRemaining = 0, length = 0;
    } loadingFade;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetDryRamp;
    float midiInLevel = 0.0f, midiOutLevel = 0.0f;
    std::atomic<int> heldNotes { 0 };
    int lastProgramChange = -1;
    juce::MidiKeyboardState keyboardState;
    std::atomic<bool> forceDryCopy { false };

    // Host gesture callbacks may come on the audio thread: the storage is reserved and never shrinks.
    juce::Array<int, juce::DummyCriticalSection, 64> gesturingIndices;

    bool isMaster = false;
    juce::WeakReference<InternalPlugin> masterPlugin;
    std::unique_ptr<EffectsHost> effectsHost;

    juce::ValueTree packs { "packs" }, presets { "presets" }, meta { "meta" }, state { "state" },
        settings { "settings" }, stateNode { "state" };
    juce::StringArray presetNames, favouritePresets;
    juce::String emptyString;
    bool presetLoadRequested = false;

    API_Adaptor apiAdaptor;
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<MidiParam> enabledParam, gainParam, mixParam, liveParam;
    SimpleLimiter limiter;

    std::unique_ptr<PlugLoadSave> loadSaveThread;
    std::unique_ptr<PresetSearcher> presetSearcher;
    juce::CriticalSection presetLock;
    bool usageReported = false;
    bool settingsLoadedOnce = false;

    //==== Host state and scenes (InternalPluginState.cpp) ============================================
public:
    // The object's name keeping only letters, digits and "_": the type of its node in states, presets and
    // effect slots.
    juce::Identifier getPlugID() const { return getNodeName(); }
    // Builds the plug-in node. While a load is pending or running this is the node being loaded, so that
    // saving never aborts a load nor saves a half-applied state.
    juce::ValueTree SaveStateNode(bool session);
    // Writes the plug-in node (and the metadata's "asset" first) into tree; for the chunk, presets and
    // nested processors.
    void saveToTree(juce::ValueTree& tree);
    void loadFromTree(juce::ValueTree& tree);
    // Picks this object's node from tree and has the load/save thread apply it (see runLoadStateJob).
    void LoadStateNode(juce::ValueTree tree, bool);
    // From LoadStateNode until the load job that applies its node has ended.
    bool isStateLoadPending() const noexcept { return stateLoadsRequested.load() != stateLoadsApplied.load(); }
    juce::ValueTree getSavedStateSnapshot() const;

    // Metadata of the current sound (the least that state loading needs of presets).
    void setMetadata(juce::ValueTree preset);
    void clearMetaAndState();
    juce::String getCurrentPresetName() const;
    juce::ValueTree getCurrentMetadata() const { return meta; }
    juce::File getPresetFile(const juce::String& name) const;
    static juce::ValueTree loadPresetXml(const juce::File& file);

    // The load/save thread's jobs; they run on that thread only.
    // generation is the LoadStateNode call whose node the job applies.
    void runLoadStateJob(juce::ValueTree tree, int generation);
    void runLoadSettingsJob();

private:
    juce::ValueTree buildStateNode(bool session);
    juce::ValueTree writeStateRoot();
    bool waitForLoadingFade();
    bool applyStateNode(juce::ValueTree tree);
    void loadNodeScenes(juce::ValueTree tree);
    void saveNodeScenes(juce::ValueTree node);
    // The modulation source lists' part of the plug-in node.
    void saveModSourcesToNode(juce::ValueTree node);
    bool loadModSourcesFromNode(juce::ValueTree tree);
    void loadLegacyModScalars(juce::ValueTree tree);
    void startStateLoadJob();
    void tellHostAboutLoadedState();
    void takeSnapshotFromLoadedPreset(const juce::String& presetName);
    void loadSettingsAfterState();

    // Guards the state node and the snapshot handles, which the host's thread, the message thread and the
    // load/save thread all reach; held only while handles are swapped or copied, never across a wait.
    mutable juce::CriticalSection stateHandlesLock;
    std::atomic<int> stateLoadsRequested { 0 }, stateLoadsApplied { 0 };
    //==== End of host state and scenes ===============================================================

    JUCE_DECLARE_WEAK_REFERENCEABLE(InternalPlugin)
    JUCE_DECLARE_NON_COPYABLE(InternalPlugin)
};

// Makes a plug-in object the active master of the calling thread for the scope's life: objects created
// inside attach to it as their master.
extern thread_local juce::WeakReference<InternalPlugin> activeMasterPlugin;

class MasterPluginScope
{
public:
    explicit MasterPluginScope(InternalPlugin* p);
    ~MasterPluginScope();

    static InternalPlugin* getActiveMaster();

private:
    juce::WeakReference<InternalPlugin> previous;

    JUCE_DECLARE_NON_COPYABLE(MasterPluginScope)
};
