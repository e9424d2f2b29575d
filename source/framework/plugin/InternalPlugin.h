#pragma once

#include "framework/fx/EffectsHost.h"
#include "framework/nodes/AudioNode.h"
#include "framework/nodes/SimpleLimiter.h"
#include "framework/params/ObjectWithParamArray.h"
#include "framework/shared/MySharedData.h"
#include "framework/state/SearchParameters.h"
#include "framework/util/LockFreeQueueSlots.h"
#include "modulation/sources/AutoMod.h"
#include "modulation/sources/ModSource.h"
#include "online/API_Adaptor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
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
        AutoMod::SourceList sources;
        AutoMod::StateList states;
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
    // The editor window around the object's own screen, defined beside the views (ui/editor/); null for an
    // object without a screen of its own, whose window then shows the generic editor.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 1; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    // Consulted by the master only: set, its play head follows the host's transport; clear, it runs on its
    // own. Any thread.
    void setFollowHostPlayHead(bool follow) noexcept { followHostPlayHead.store(follow); }
    bool isFollowingHostPlayHead() const noexcept { return followHostPlayHead.load(); }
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
    virtual void refreshPreset();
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
    // What the browser's "Load" does with a result: 0 previews or loads a clip, 2 loads a preset.
    virtual int getBrowseMode() const { return 2; }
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
    // Tells every worker of the object to stop (load/save thread, preset searcher, preset scanner) and waits
    // for the load/save thread.
    void stopLoadThreads();
    // Registers with the host every array parameter added since the last call, in array order.
    void initParams();
    void refreshUserMeta(bool wait);
    void setAsMasterProcessor(bool master);
    // Loads the settings the first time it is called (message thread).
    void loadSettingsIfNeeded();
    bool isMasterProcessor() const noexcept { return isMaster; }
    InternalPlugin* getMasterPlugin() const { return masterPlugin.get(); }
    // For an object made outside a MasterPluginScope and handed to an owner afterwards.
    void setMasterPlugin(InternalPlugin* master) { masterPlugin = master; }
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
    // A status line and its progress (percent) for the editor's busy veil; empty and 0 while idle.
    // Message thread.
    const juce::String& getStatusMessage() const noexcept { return statusMessage; }
    float getStatusProgress() const noexcept { return statusProgress; }
    void setStatus(const juce::String& message, float progressPercent);
    int getUniqueId() const noexcept { return uniqueId; }
    int getNumModSources() const { return modSources.size(); }
    AutoMod* getModSource(int i) const { return modSources[i].get(); }
    int getModDirtyMask() const noexcept { return modDirtyMask.load(); }
    const juce::Array<int, juce::DummyCriticalSection, 64>& getGesturingIndices() const noexcept
    {
        return gesturingIndices;
    }
    juce::ChangeBroadcaster& getModListBroadcaster() noexcept { return modListBroadcaster; }

    // The node name of this object in scenes: its name reduced to letters, digits and "_".
    juce::Identifier getNodeName() const;

    //==== Modulation hosting =========================================================================
    // List edits run on the message thread, or on the load thread while the audio thread holds off the
    // modulation; each takes the list's source lock, then its state lock.
    // Bits of the dirty mask: which lists changed since the audio thread's last copy.
    static constexpr int ordinaryModsBit = 1, metaModsBit = 2, midiModsBit = 4;
    AutoMod::Ptr addMod(AutoMod::MOD_TYPE type); // null for 5, 7 and kinds outside 0..8
    AutoMod::Ptr addMetaMod();
    AutoMod::Ptr addMidiMod();
    void setMod(int index, AutoMod::MOD_TYPE type);
    AutoMod::Ptr getMod(int index) const;
    AutoMod::Ptr getMetaMod(int index) const;
    AutoMod::Ptr getMidiMod(int index) const;
    int getNumMetaMods() const { return metaSources.size(); }
    int getNumMidiMods() const { return midiSources.size(); }
    // Held by every edit of the ordinary list; editors walking the list take it too.
    const juce::CriticalSection& getModSourceLock() const noexcept { return modSources.getLock(); }
    void removeMod(int index); // the last source is emptied instead
    void setNumMods(int count);
    void clearMods();
    AutoMod::Ptr getOrCreateModFor(AutoMod::MOD_TYPE type, MidiParam* param);
    void removeModLinksForParamRange(int start, int count);
    void setRecordMods(bool on);
    bool isRecordingMods() const noexcept { return recordMods; }
    void markModsDirty(int bits) noexcept { modDirtyMask.fetch_or(bits); }
    // Set by an effect slot for the built-in effect it holds; the master runs modulation regardless.
    void setRunModulation(bool shouldRun) noexcept { runModulation = shouldRun; }
    bool runsModulation() const noexcept { return isMaster || runModulation; }

    // Records of the three lists in a plug-in node ("numOfMods"/"mod"+i, "numOfMetaMods"/"metaMod"+i,
    // "numOfMidiMods"/"midiMod"+i), each with its kind, scene and links ("paramIndex", "scalar").
    void saveModScenes(juce::ValueTree& node);
    // Restores the three lists from a node written by saveModScenes, or by older versions. Stops between
    // sources once shouldStop returns true.
    void loadModScenes(const juce::ValueTree& node, const std::function<bool()>& shouldStop = {});
    // Older states stored depths per source as "mod_scalars" in each parameter's scene child.
    void loadLegacyModScalars(const juce::ValueTree& node);

    // Audio thread: the modulation stage. buildMods and processAudioMods before the subclass processes
    // the block, renderMods after the effects chain. None of them waits or allocates in steady state.
    bool refreshModSnapshots();
    void buildMods(juce::AudioBuffer<float>& work, juce::MidiBuffer& midi);
    void processAudioMods(const juce::AudioBuffer<float>& work);
    void renderMods();

    //==== Settings (InternalPluginSettings.cpp) ======================================================
    // The object's settings tree and the shared data's product trees are touched under the shared
    // data's settings lock.
    static inline const juce::Identifier pluginNameId { "pluginName" };
    // The type of an object's own settings tree until its product's settings are loaded into it.
    static inline const juce::Identifier settingsTreeId { "settings" };
    static inline const juce::Identifier armToRecId { "armToRec" };
    static inline const juce::String favouriteKeyPrefix { "favorite" };
    static constexpr int numFavourites = 10;

    void setSetting(const juce::String& key, const juce::var& value);
    juce::var getSetting(const juce::String& key, const juce::var& defaultValue = {}) const;
    juce::String getFavourite(int slot) const;
    void setFavourite(int slot, const juce::String& presetName);

protected:
    // For the steps of a settings load: true when the loading thread is asked to stop, and the load then
    // counts as cut short; cutSettingsLoadShort() says so for a step that gave up by itself.
    bool settingsLoadMustStop();
    void cutSettingsLoadShort() noexcept { settingsLoadCut = true; }

private:
    // Runs the settings load as the load/save thread's settings job; inline when already on that thread.
    void startSettingsLoad();
    // Tells every worker of the object to stop, waiting for none (see stopLoadThreads).
    void askWorkersToStop();
    // Runs loadSettings(); false (and the settings count as not loaded) when it was cut short.
    bool loadSettingsWhole();
    void abandonSettingsLoad();
    std::atomic<bool> settingsLoadCut { false };
    //==== End of settings ============================================================================

    //==== Presets, preset metadata and content tools =================================================
    // InternalPluginPresets.cpp, InternalPluginMetadata.cpp, InternalPluginContentTools.cpp.
    // Preset names are proper-cased and matched literally, ignoring case. The metadata, presets and packs
    // trees change on the message thread: other threads post their edits (weak reference to this object).
    // presetLock is the metadata lock: it guards the metadata tree and saving. A load job holds it from start
    // to end, and may wait for the message thread meanwhile (a chain adds its slots under the message
    // manager's lock), so the preset names list, which the message thread and the searcher read and change
    // at any time, has a lock of its own that is never held while waiting.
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
    // nextPreset() and prevPreset() (declared with the pipeline) step through the names list.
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
    // Adds a name to the preset names (natural order) unless it is there already.
    void addPresetName(const juce::String& name);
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

    //==== Modulation hosting: private part ===========================================================
    void initModulation();
    void modListsChanged(int dirtyBits);
    void zeroModulationOf(AutoMod& source);
    void retireSource(AutoMod::Ptr source, AutoMod::ModState::Ptr retiredState);
    void purgeRetiredSources();
    void appendOrdinarySource(AutoMod::Ptr source);
    // Takes one source out of a list with its state, its modulation and its links. Call under both locks.
    void removeSourceAt(AutoMod::SourceList& sources, AutoMod::StateList& states, int index);
    // Grows with new sources of kind, or shrinks from the end; states follow. Call under both locks.
    void resizeSourceList(AutoMod::SourceList& sources, AutoMod::StateList& states, AutoMod::MOD_TYPE kind, int count);
    AutoMod::Ptr addSourceTo(AutoMod::SourceList& sources, AutoMod::StateList& states, AutoMod::MOD_TYPE kind,
                             int dirtyBit);
    void saveModRecord(AutoMod& source, juce::ValueTree record);
    void loadModRecord(AutoMod& source, const juce::ValueTree& record);
    void loadSourceList(const juce::ValueTree& node, AutoMod::SourceList& sources, AutoMod::StateList& states,
                        AutoMod::MOD_TYPE kind, const char* countName, const char* recordPrefix,
                        const std::function<bool()>& shouldStop);
    int indexOfValueObject(const ParameterValueObject* valueObject) const;
    bool reportsAsInstrument() const noexcept;
    float modInputLevel(const juce::AudioBuffer<float>& work, int numSamples) const noexcept;
    void advanceSnapshot(ModSystemSnapshot& snapshot, int numSamples, float inputLevel, bool setInputLevel) noexcept;
    void renderSnapshot(ModSystemSnapshot& snapshot) noexcept;
    void clearPerSampleModulation(ModSystemSnapshot& snapshot, int numSamples) noexcept;

    // Sources and states that left a list stay here until no snapshot holds them, so that the audio thread
    // never destroys one.
    juce::CriticalSection retiredLock;
    juce::ReferenceCountedArray<AutoMod> retiredSources;
    juce::Array<AutoMod::ModState::Ptr> retiredStates;
    // True while the lists hold more than the one empty source an object starts with.
    std::atomic<bool> modsInUse { false };
    // Audio thread: value objects already rendered in the current list (storage reserved).
    juce::Array<ParameterValueObject*> renderedValueObjects;
    AutoMod::StateList noExtraStates;

    std::unique_ptr<MidiParam> recordLengthParam, recordSyncParam;

    // Pipeline state.
    std::atomic<bool> followHostPlayHead { true };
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
    std::atomic<float> midiInLevel { 0.0f }, midiOutLevel { 0.0f };
    std::atomic<int> heldNotes { 0 };
    int lastProgramChange = -1;
    juce::MidiKeyboardState keyboardState;
    std::atomic<bool> forceDryCopy { false };
    std::atomic<bool> fadesToSilence { false };
    bool savesSettingsOnDestruction = true;

    //==== Pipeline (InternalPluginPipeline.cpp) ======================================================
public:
    // Rates after the last prepareToPlay. The internal rate and block are the host's times the factor for
    // the master, the host's for every other object.
    float getHostSampleRate() const noexcept { return hostSampleRate; }
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    double getInternalSampleRate() const noexcept { return currentInternalRate; }
    int getInternalBlockSize() const noexcept { return currentInternalBlock; }

    // Message thread or preparation: raises the factor to at least 2 and rebuilds the oversampler.
    void recreateOversampler(int numChannels, int blockSize);

    // The stages of processBlock, callable one by one (audio thread).
    // The MIDI stage reads host positions (learn, program changes, the MIDI history, activity). It returns the
    // block's MIDI at work positions for every later stage: midi itself, or a copy with its positions times the
    // factor while the block is oversampled.
    juce::MidiBuffer& processMidi(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void mixToBuffer(juce::AudioBuffer<float>& work);
    // Hands the block's MIDI (work positions, workSamplesPerHostSample to one host sample) to the host: host
    // positions inside the host block, later events dropped.
    void processMidiOut(juce::MidiBuffer& hostMidi, juce::MidiBuffer& blockMidi, int hostSamples,
                        int workSamplesPerHostSample = 1);

    bool isLoadingOrSaving() { return isLoading() || isSaving(); }
    // True once a loading fade has closed: the loading side applies a new state only then.
    bool isLoadingFadeClosed() const noexcept { return loadingFadeClosed.load(); }
    void setForceDryCopy(bool shouldCopy) noexcept { forceDryCopy = shouldCopy; }
    // For objects whose input must never reach their output (a timecode carrier): the loading fade and the
    // wet/dry stage then fade to silence instead of to the dry copy.
    void setFadesToSilence(bool toSilence) noexcept { fadesToSilence = toSilence; }
    bool isFadingToSilence() const noexcept { return fadesToSilence.load(); }
    // Whether the destructor of the base saves a master's settings; an owner that saved them itself, or
    // that must not save while a load runs, turns it off.
    void setSavesSettingsOnDestruction(bool shouldSave) noexcept { savesSettingsOnDestruction = shouldSave; }
    // Run by the master's destructor, on the message thread, before its last settings save: the views close
    // the floating panels that still point into it. Installed by ui/; returns the hook it replaced.
    using TearDownHook = std::function<void()>;
    static TearDownHook setMasterTearDownHook(TearDownHook hook);

    // Activity levels for the MIDI level indicator, 0..1, and the notes held now.
    float getMidiInputLevel() const noexcept { return midiInLevel.load(); }
    float getMidiOutputLevel() const noexcept { return midiOutLevel.load(); }
    int getHeldNotes() const noexcept { return heldNotes.load(); }

    // Program changes step through the presets with these (message thread); the presets fill them in.
    virtual void nextPreset();
    virtual void prevPreset();

    // The play head every object reads: the shared data's.
    CustomPlayHead& getSharedPlayHead() noexcept { return sharedData->getPlayHead(); }

    // Two display queues (index 0 and 1), created on first request (message thread).
    LockFreeQueue::Ptr getLockFreeQueue(int index);

private:
    void processPipeline(juce::AudioBuffer<float>& host, juce::MidiBuffer& midi); // audio thread, one chunk
    // The oversampling factor while blocks are oversampled (master with an oversampler), else 1.
    int workSamplesPerHostSample() const noexcept;
    juce::AudioBuffer<float>& enterWorkBuffer(juce::AudioBuffer<float>& host);            // audio thread
    void leaveWorkBuffer(juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& host); // audio thread
    void updatePlayHead(int hostSamples);                                                 // audio thread
    void startLoadingFade(float targetDb);                                                // audio thread
    void applyLoadingFade(juce::AudioBuffer<float>& work);                                // audio thread
    void crossfadeWithDry(juce::AudioBuffer<float>& work, float wet0, float wet1);        // audio thread
    void stepPresetsFor(const juce::MidiMessageMetadata& m);                              // audio thread
    void buildOversampler(int numChannels, int blockSize);

    // The modulation stage's places in the block (audio thread); the modulation hosting fills them in.
    void runModulationStage(juce::AudioBuffer<float>& work, juce::MidiBuffer& midi); // before the subclass
    void resetIdleAudioModulation(int numSamples);                                   // after the subclass
    void renderModulationStage(int numSamples);                                      // after the chain

    // Program changes reach the message thread as a net count of steps: nothing allocates on the audio side.
    struct PresetStepper : juce::AsyncUpdater
    {
        explicit PresetStepper(InternalPlugin& p) : owner(p) {}
        ~PresetStepper() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;
        InternalPlugin& owner;
        std::atomic<int> pendingSteps { 0 };
    };

    double currentInternalRate = 44100.0;
    int currentInternalBlock = 0;
    juce::AudioBuffer<float> upsampledView;
    std::array<float*, 64> upsampledChannels {};
    juce::MidiBuffer blockMidi, learnMidi, learnSink, chunkMidiOut, workMidi;
    std::atomic<bool> loadingFadeClosed { true };
    PresetStepper presetStepper { *this };
    LockFreeQueueSlots<2> displayQueues;

    // Host gesture callbacks may come on the audio thread: the storage is reserved and never shrinks.
    juce::Array<int, juce::DummyCriticalSection, 64> gesturingIndices;

    std::atomic<bool> isMaster { false }; // set on the message thread, read by the load/save thread
    juce::WeakReference<InternalPlugin> masterPlugin;
    std::unique_ptr<EffectsHost> effectsHost;

    juce::ValueTree packs { "packs" }, presets { "presets" }, meta { "meta" }, state { "state" },
        settings { settingsTreeId }, stateNode { "state" };
    juce::ValueTree savedMeta { "meta" }; // meta as last loaded, saved or cleared (under stateHandlesLock)
    juce::StringArray presetNames, favouritePresets;
    juce::String emptyString;
    bool presetLoadRequested = false;

    API_Adaptor apiAdaptor;
    juce::String statusMessage;
    float statusProgress = 0.0f;
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<MidiParam> enabledParam, gainParam, mixParam, liveParam;
    SimpleLimiter limiter;

    std::unique_ptr<PlugLoadSave> loadSaveThread;
    std::unique_ptr<PresetSearcher> presetSearcher;
    juce::CriticalSection presetLock;
    juce::CriticalSection presetNamesLock;
    bool usageReported = false;

    //==== Host state and scenes (InternalPluginState.cpp) ============================================
    // A load job calls the subclass's scene virtuals on the load/save thread, so every concrete subclass
    // calls stopLoadThreads() first in its destructor: the base destructor runs after the subclass is gone.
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
    // While a loaded state's values are told to the parameters' listeners (message thread): they are the
    // values just loaded, not changes to act on.
    bool isAnnouncingLoadedState() const noexcept { return announcingLoadedState; }
    juce::ValueTree getSavedStateSnapshot() const;
    // Whether the bypass this object offers the host (getBypassParameter) is on; the host state keeps it.
    bool isBypassedByOwnParameter() const
    {
        auto* bypass = getBypassParameter();
        return bypass != nullptr && bypass->getValue() >= 0.5f;
    }

    // Metadata of the current sound (the least that state loading needs of presets).
    void setMetadata(juce::ValueTree preset);
    void clearMetaAndState();
    juce::String getCurrentPresetName() const;
    juce::ValueTree getCurrentMetadata() const { return meta; }
    // Whether the metadata differs from the copy kept when it was last loaded, saved or cleared: the preset
    // has edits that are not saved.
    bool isMetadataEdited() const;
    juce::File getPresetFile(const juce::String& name) const;
    static juce::ValueTree loadPresetXml(const juce::File& file);

    // The load/save thread's jobs; they run on that thread only.
    // generation is the LoadStateNode call whose node the job applies.
    void runLoadStateJob(juce::ValueTree tree, int generation);
    void runLoadSettingsJob();

private:
    juce::ValueTree buildStateNode(bool session);
    // This object's node in a loaded tree (its child, an older child name or the older hexadecimal form), or
    // an invalid tree.
    juce::ValueTree chooseStateNode(juce::ValueTree& tree) const;
    void restoreOwnBypass(const juce::ValueTree& node);
    juce::ValueTree writeStateRoot();
    bool waitForLoadingFade();
    bool applyStateNode(juce::ValueTree tree);
    void loadNodeScenes(juce::ValueTree tree);
    void saveNodeScenes(juce::ValueTree node);
    void startStateLoadJob();
    void tellHostAboutLoadedState();
    bool announcingLoadedState = false;
    void takeSnapshotFromLoadedPreset(const juce::String& presetName);

    // Guards the state node and the snapshot handles, which the host's thread, the message thread and the
    // load/save thread all reach; held only while handles are swapped or copied, never across a wait.
    mutable juce::CriticalSection stateHandlesLock;
    std::atomic<int> stateLoadsRequested { 0 }, stateLoadsApplied { 0 };
    //==== End of host state and scenes ===============================================================
    //==== Host callbacks (InternalPluginHostCallbacks.cpp) ===========================================
public:
    // Programs are presets: the host sees one program, and these have nothing to tell.
    juce::String getCurrentProgramName() { return {}; }
    juce::StringArray getProgramsList() { return {}; }
    void showAutomation(MidiParam*, int) {}

    // Disarms every step sequencer of the ordinary list that is recording a parameter; turning the
    // record-mods switch off calls it.
    void stopModRecordings();

protected:
    // Owners with chains of their own (decks, sample players) install them here; the object listens to it.
    void setEffectsHost(std::unique_ptr<EffectsHost> chain);

private:
    // A gesture that begins while record-mods is on records the parameter into a step sequencer.
    void recordGestureIntoSequencer(MidiParam& param);
    // In live mode "Enabled" is on exactly while some parameter is in a gesture.
    void followGesturesInLiveMode();

    //==== Effects chain ==============================================================================
public:
    // A built-in effect by type number (initParams done), owned by the caller; null for numbers
    // without one.
    static InternalPlugin* CreatePluginInstance(int type);
    // Whether CreatePluginInstance makes an effect for the number, without making one (any thread).
    static bool isBuiltInType(int type) noexcept;
    // Set by an effect slot: a built-in in a slot gets its state from the slot, not its default preset.
    void setLoadDefaultPreset(bool shouldLoad) noexcept { loadDefaultPresetOnFirstPrepare = shouldLoad; }
    const juce::String& getDefaultPresetName() const noexcept { return defaultPresetName; }
    //==== End of effects chain =======================================================================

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
