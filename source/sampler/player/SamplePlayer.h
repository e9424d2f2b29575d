#pragma once

#include "framework/plugin/InternalPlugin.h"
#include "modulation/sources/ADSRMod.h"
#include "sampler/AudioClip.h"
#include "sampler/SimpleResampler.h"
#include "sampler/SkipFader.h"
#include "sampler/player/CueControl.h"
#include "sampler/player/DeckLink.h"
#include "sampler/player/JumpTails.h"
#include "sampler/player/PlayPointList.h"
#include "sampler/player/RecordOverviewFeed.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class LoopRecordHelper;
class SamplePlayerMidiAdaptor;
class ScannerPresetUploader;

// One sampler pad: a plug-in object that plays one stereo clip along the speed of the deck it follows,
// with eight cues and click-free jumps. The deck runs its pipeline on a copy of the deck's input every
// block; starts and stops from every source meet in one queue of play points that the renderer takes at
// their sample offsets.
//
// Threads: the pipeline runs on the audio thread. Producers (play, stop, the deck's jumps) may run on any
// thread: the audio thread fills its own list, others fill a second list behind a spin lock that the
// audio thread only tries (when it is busy, their points wait a block). Everything the audio thread
// would have to post or allocate (change messages, the focus, clearing) is requested through atomics and
// done by the player's timer on the message thread.
class SamplePlayer : public InternalPlugin, private juce::Timer
{
public:
    enum PlayMode
    {
        Loop = 0,
        OneShot = 1,
        Gated = 2,
        Track = 3
    };

    enum SamplerState
    {
        Idle = 0,
        Playing = 2,
        StopAtBar = 8,
        Stopped = 9
    };

    // Indices of the parameter array: an index is a parameter's identity in saved links and maps.
    enum ParamIndex
    {
        launchParam = 0,
        recordParam = 1,
        playParam = 2,
        stopParam = 3,
        stackParam = 4,
        clearParam = 5,
        firstCueParam = 6,
        firstClearCueParam = 14,
        volumeParam = 22,
        panParam = 23,
        muteParam = 24,
        soloParam = 25,
        stackDecayParam = 26,
        attackParam = 27,
        decayParam = 28,
        sustainParam = 29,
        releaseParam = 30,
        tempoParam = 31,
        pitchSemisParam = 32,
        speedParam = 33,
        freqParam = 34,
        measureLengthBaseParam = 35,
        sliceTriggerParam = 36,
        sliceLengthParam = 37,
        sliceOffsetParam = 38,
        resyncParam = 39,
        syncPositionParam = 40,
        syncLockParam = 41,
        numSamplerParams = 42
    };

    // The gain a deck's jump carries: a jump is no trigger, so the velocity stays the one playback began with.
    static constexpr float jumpGain = -1.0f;
    static constexpr double trackSeconds = 60.0;
    static constexpr int timerIntervalMs = 30;

    SamplePlayer();
    ~SamplePlayer() override;

    const juce::String getName() const override { return "Sample Player"; }
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int blockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    juce::Component* createNativeUI() override; // defined beside the view, in ui/sampler/
    juce::Component* getPad();                  // a new pad of the pads grid, owned by the caller; in ui/sampler/
    void loadAudio(juce::File file) override;
    void loadScene(juce::ValueTree parent) override;
    void saveScene(juce::ValueTree parent) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    //==== Loading, metadata and store clips (SamplePlayerLoading.cpp, SamplePlayerStore.cpp) ==========
    // Launches a file chooser and hands its completion the chosen file (the empty file when cancelled).
    using FileChooserLauncher = std::function<void(juce::FileChooser&, std::function<void(const juce::File&)>)>;
    // The previous launcher; an empty one restores the chooser's own asynchronous dialog.
    static FileChooserLauncher setFileChooserLauncher(FileChooserLauncher launcher);
    // Load-menu ids of their own; from 100000 they name library samples, from 200000 library tracks.
    enum LoadMenuId
    {
        loadFileId = 217,
        scanForAudioId = 219,
        browseOnlineId = 220,
        scanAndUploadId = 225,
        firstLibrarySampleId = 100000,
        firstLibraryTrackId = 200000
    };
    // Opens the online browser on a player; installed by the views.
    using BrowserOpener = std::function<void(SamplePlayer&)>;
    static BrowserOpener setOnlineBrowserOpener(BrowserOpener opener);

    void triggerLoadDialog();
    void loadAudio(juce::ValueTree item);
    void loadAudio(juce::AudioBuffer<float>& buffer);
    juce::PopupMenu getLoadMenu();
    void loadMenuCallback(int id);
    void createBasicMetaData();
    // What createBasicMetaData writes for a file and its reader: the file's own keys, names, length and tempo.
    static void writeFileMetaData(juce::ValueTree metadata, const juce::File& file,
                                  const juce::AudioFormatReader& reader, float bpm);
    void loadClipFinished();
    bool isPresetOwned() override;
    void setPresetOwned(bool owned) override;
    bool loadedAudioIsPreview() const;
    void checkOwnership();
    void purchaseCurrentClip();
    void refreshAssetMeta(bool wait);
    void API_InfoFinished(API_Adaptor::Response answer) override;
    void API_DownloadFinished(API_Adaptor::Response answer) override;
    int getBrowseMode() const override { return 0; }
    bool isDownloading();
    float getDownloadProgress();
    void uploadAssets(bool) override;
    // The administrator's bulk upload of the desktop's "Sample Player" folder through this player (message
    // thread). One scan at a time: asked again while one runs, nothing happens. The listener, if any, hears
    // the end of the scan.
    void scanAndUploadPresets(juce::ChangeListener* scanEndListener = nullptr);
    bool isScanningPresets() const;
    ScannerPresetUploader* getPresetUploader() const noexcept { return presetUploader.get(); }

    //==== Scenes, settings and state display (SamplePlayerScene.cpp, SamplePlayerState.cpp) ==========
    // The pad's icons, as the style sheet draws them.
    enum class Icon
    {
        record,
        recordArmed,
        folder,
        loopPlaying,
        loopIdle,
        playing,
        idle,
        track,
        samples,
        tracks,
        loadFile,
        scan,
        browse
    };
    // A copy of one of the style sheet's icons, owned by the caller; installed by the views.
    using IconSource = std::function<std::unique_ptr<juce::DrawablePath>(Icon)>;
    static IconSource setIconSource(IconSource source);
    // Where a recording without a file is written when the scene is saved (inside the media folder).
    juce::File getUnsavedRecordingFile();

    void saveSettings(juce::ValueTree settingsTree);
    void loadSettings(juce::ValueTree settingsTree);
    // Appends the chain slots the player's settings in settingsTree name, before loadSettings (see
    // EffectsHost::growToMap); false when the calling thread was asked to stop.
    bool growChainForSettings(const juce::ValueTree& settingsTree);
    using InternalPlugin::loadSettings;
    using InternalPlugin::saveSettings;
    bool isLoading() override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected(juce::ValueTree& tree) override { InternalPlugin::valueTreeRedirected(tree); }
    juce::Colour getStateColour();
    juce::Path getStatePath();
    // Which icon the state path is, and whether it is outlined in dark red: cheap, for a view that keeps
    // the path and asks for it anew only when this changes.
    std::pair<Icon, bool> getStateIcon() const;
    juce::Colour getStateColourBeforeBlend();

    //==== Identity and links =========================================================================
    void setIndex(int i);
    int getIndex() const noexcept { return index; }
    void linkToTurntable(DeckLink* deck) noexcept { linkedTurntable.store(deck); }
    DeckLink* getLinkedTurntable() const noexcept { return linkedTurntable.load(); }
    // The sampler focused last (message thread), null when none.
    static SamplePlayer* getFocusedSampler();

    //==== Queries (any thread) =======================================================================
    bool isPlaying() const;
    bool isLoaded() const;
    bool isTrack() const;
    bool isScratching() const;
    bool PosIsInSample() const;
    // The clip is present, not loading and not empty.
    bool hasSamples() const { return clipLength() > 0.0; }
    // The clip's length in samples while it can be read, else 0; safe beside a load on any thread.
    double clipLength() const noexcept;
    juce::String getTrackTitle() const;
    juce::String getTrackArtist() const;
    bool exportToFile(const juce::File& file) { return clip->saveClipToFile(file); }

    AudioClip& getClip() noexcept { return *clip; }
    CueControl& getCues() noexcept { return cues; }
    ADSRMod& getEnvelope() noexcept { return *envelope; }
    MidiParam* getLoopPoint(int i) const noexcept { return loopPoints[i]; }
    PlayMode getPlayMode() const noexcept { return (PlayMode) playMode.load(); }
    void setPlayMode(PlayMode m) noexcept { playMode.store(m); }
    SamplerState getPlayState() const noexcept { return (SamplerState) playState.load(); }
    double getPlayPosition() const noexcept { return playPosition.load(); }
    double getSyncTarget() const noexcept { return syncTarget.load(); }
    float getVelocityGain() const noexcept { return velocityGain.load(); }
    float getParamValue(int i) const noexcept;
    void setScratching(bool on) noexcept { scratching.store(on); }
    bool isRecording() const noexcept { return recording.load(); }
    // The player's own playback rate ("Freq" and "Speed", smoothed) at the end of the last block, without
    // the deck's speed; written by the audio thread.
    float getCurrentRate() const noexcept { return currentRate.load(std::memory_order_relaxed); }
    // The clip file's full path while that file exists, else empty (what the screens offer to drag out).
    juce::String getLoadedFilePath() const;
    bool isLoopOn() const noexcept { return loopOn.load(); }

    //==== Play points (any thread) ===================================================================
    void addPlayPoint(double position, double offset, float gain);
    void addStopPoint(double offset);
    void stop(int offset);
    // position -1 is cue 1's place in the clip. Virtual, like the other calls the screens make, so that a
    // test's player can record them.
    virtual void play(int position, float gain, bool focus);
    virtual void releaseSample();
    void toggleOnOff();
    void resetSampler();
    // Unloads at once, except on the audio thread, where it is only requested and the timer does it.
    void clear();
    void setPlayState(SamplerState s);
    void setClipLength(int numSamples, bool discard);
    void setCuePoint(int n, double fraction) { cues.setCuePoint(n, fraction); }
    void triggerCue(int n, float velocity, bool focus);
    bool isClearRequested() const noexcept { return clearRequested.load(); }
    // A host state re-exposes the launch button and restores its value at once; a host reads it back before
    // the load job has run. While kept, the unload and the scene load ahead release the button's recorded
    // presses but not its value. The next scene load ends the keeping.
    void keepLaunchValueThroughNextLoad(bool keep) noexcept { launchValueKept = keep; }
    // The player's change message: sent at once on the message thread, else by the player's timer.
    void requestStateMessage() noexcept;
    // The sync target := the start of the clip measure the position is in, plus f measures.
    void skipToMeasurePos(float f);
    void skipBy(float) {}
    // The main processor hands its arm-to-record switch on to every player (a plain flag, no lock).
    bool getArmToRecord() const noexcept { return armToRecord; }
    void setArmToRecord(bool armed) noexcept { armToRecord = armed; }
    // One bar in samples at the internal rate and the shared position.
    int measureLength() const;

    // dB = 80 x min(v^(1/5), 1) - 80; gain = 10^(dB / 20), 0 at -100 dB and below.
    static float velocityCurve(float v) noexcept;

    //==== The block (audio thread) ===================================================================
    void buildFreqPath(int numSamples);
    void buildOutput(juce::AudioBuffer<float>& buffer);
    // Adds what the renderer made into dest's channels 0 and 1 (written when dest is marked clear).
    void mixOutputTo(juce::AudioBuffer<float>& dest);
    // The same rule for a block the player has processed (effects and output node applied): what a deck mixes.
    static void mixBlockInto(const juce::AudioBuffer<float>& processed, juce::AudioBuffer<float>& dest);
    const juce::AudioBuffer<float>& getOutputBuffer() const noexcept { return outputBuffer; }
    // Whether a block would only run the pipeline for silence: no clip, nothing to record, no MIDI to take,
    // and the last block that ran it came out silent, so no effect tail is still sounding. The deck's call.
    bool restsWithoutClip(const juce::MidiBuffer& midi) const;
    // The level of the block the pipeline has just processed, which restsWithoutClip looks back at.
    void noteProcessedBlock(const juce::AudioBuffer<float>& processed) noexcept;
    const std::vector<float>& getSpeedPath() const noexcept { return speedPath; }
    // The loop roll, the trigger presses of "Launch" and "Play", and the bar-grid entry and exit of a loop.
    void processInsetLoop(int numSamples);
    void buildPlayRealTime(int numSamples);
    void checkRollovers(const juce::AudioPlayHead::PositionInfo& info, int numSamples);
    // What the steps above queued so far in this block (the audio thread's list), before the renderer takes it.
    const PlayPointList& getQueuedPoints() const noexcept { return playPoints; }

    //==== Play modes and tempo sync (any thread; parameter writes on the audio thread tell no one) ======
    void setLooping(bool loop);
    void toggleMode();
    void refreshMode();
    void resync();
    void syncPitch();
    double calculateSyncTempo();
    void syncPosition();
    void resetSlipPosToMaster();
    void checkSyncing();
    // The clip's probable tempo as whole 4-beat bars: 0 for a track, 120 when nothing better is known.
    float getBPM() const;
    virtual void adjustFreqToGetTo(int target);
    void calculateLoopRepeats();
    void setSyncedLength(float measures);
    void setToLikelyLoopLength(double length);
    double getCurrentPlayLength() const;
    double calculateEntryMeterPerc() const;
    bool isLoopEntered() const noexcept { return loopEntered.load(); }
    int getEntranceType() const noexcept { return entranceType.load(); }
    void setEntranceType(int type) noexcept { entranceType.store(type); }
    // The millisecond clock of double and long presses; tests replace it.
    void setMillisecondClock(juce::uint32 (*clock)()) noexcept { millisecondClock = clock; }
    static constexpr juce::uint32 doublePressMs = 299, longPressFromMs = 2001, longPressToMs = 2499;

    //==== Loop recording and stacking (SamplePlayerRecording.cpp) ====================================
    // A new recording on an empty player; off the message thread it is asked for, and it begins at the
    // first block after the message thread has sized the clip.
    void recordNewClip();
    // The renderer's input of the block: recorded or overdubbed into the clip, then cleared. Audio thread.
    void recordBuffer(juce::AudioBuffer<float>& input);
    void triggerStopRecording();
    void stopRecording();
    void setStacking(bool on, bool restart);
    // The helper's fold has ended: the new loop starts at the current place in the bar. Message thread.
    void recordFinished();
    // With "Sync Lock" on, a loop or a track follows the host: its tempo and pitch controls are disabled.
    void refreshState();
    bool isStacking() const noexcept { return stacking.load(); }
    bool isStopAtBar() const noexcept { return stopAtBar.load(); }
    double getRecordPosition() const noexcept { return recordPosition.load(); }
    int getRecordStartOffset() const noexcept { return recordStartOffset.load(); }
    float getStackLevel() const noexcept { return stackLevel; }
    // While the fold of a loop or the trim of a recording is pending or running, the clip is not played.
    bool isFinishingRecording() const noexcept;
    // The storage a recording writes into: the track limit plus one measure, never outgrown.
    int recordingReserve() const;
    LoopRecordHelper& getRecordHelper() noexcept { return *recordHelper; }
    // The clip's storage is its length again (the fold or the trim has cut the reserve).
    void reserveReleased() noexcept { usedLength.store(-1); }
    // The bar phase 0..1 of the process's play head (0 without a tempo).
    double masterBarPhase() const;
    // Whether the parameter listener acts on a change made on this thread now: not on the player's own
    // writes (a resync setting "Resync" must not resync again), and not on a state load's or on its
    // announcement to the host; changes come from the message thread or, learnt, from the audio thread.
    bool takesParameterChange() const noexcept
    {
        return ownWrites == 0 && ! isAnnouncingLoadedState()
               && (juce::MessageManager::existsAndIsCurrentThread() || isAudioThread());
    }

    //==== The recorder's steps of the trigger presses and the bar grid (audio thread) ================
    // A Launch or Play press at millisecond now: in loop mode a second press within 299 ms toggles
    // stacking; true when that ends the press.
    bool takeDoublePress(float value, juce::uint32 now);
    // A press while recording, while the player is empty or while stacking; true when it was taken.
    bool takeRecordingPress();
    // The stop at the bar of a loop recording a sixteenth past its start, with the block's place in the
    // measure and its window (rate x block length); true when it stopped.
    bool checkRecordingStop(int measurePosition, float window);
    // An overdub asked to stop ends when its write position wraps.
    void checkStackingStop(int numSamples);

    //==== Overview, forwarded to the clip ============================================================
    void refreshCache();
    void buildCachedArray(int n) { clip->buildCachedArray((float) n); }
    virtual float getCachedRMS(int position, int windowSamples, int channel)
    {
        return clip->getCachedRMS(position, windowSamples, channel);
    }

private:
    static BusesProperties samplerBuses();
    void createParameters();
    void timerCallback() override;
    bool isActive() const;
    bool isAudioThread() const noexcept { return juce::Thread::getCurrentThreadId() == audioThread.load(); }
    void requestFocus();
    void clearNow();
    void takePendingPoints();
    void applyVelocity();
    template <typename Fn>
    void withProducerList(Fn&& fn);
    double renderSegment(const juce::AudioBuffer<float>& source, int start, int end, double pos, bool audible);
    // delay: the jump's offset in the block; restarts: the readers are reset right after (a start point).
    void renderFadeTail(const juce::AudioBuffer<float>& source, int segmentStart, double pos, int delay, bool restarts);
    void mixFades(int numSamples, const int* restarts, int numRestarts);
    float internalRate() const;
    // The recorder's side of the player's timer and of its block.
    void carryOutRecordRequests();
    void prepareNewClip();
    void beginRequestedRecording();
    void startRecordingAt(double barPhase);
    void recordInto(juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& input, int length);
    void stackInto(juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& input, int length);
    void requestTrim(int numSamples);
    void trimRecordingTo(int numSamples);
    void refreshRecordOverview();
    void setPlainValue(int paramIndex, float plain);
    // The clip may change its size here and now: on the message thread, outside the player's own block
    // (which holds the clip open for reading).
    static bool canReshapeClip() noexcept { return juce::MessageManager::existsAndIsCurrentThread() && ! insideBlock; }
    static thread_local bool insideBlock;
    static thread_local int ownWrites;

    //==== Presses, bar grid, modes and sync ==========================================================
    void interpretPress(const RealTimeCurve& entry, juce::uint32 now);
    void checkLongPress(juce::uint32 now);
    void enterLoopAt(double position);
    void checkLoopExit(int measure, double rate, int numSamples);
    // Bar length M' at the player's own rate (44100 without a rate or a time signature).
    double playerMeasureLength() const;
    // Sets a parameter's plain value; on the audio thread without telling the host or the screens.
    void setOwnParam(int paramIndex, float plainValue);
    void setLoopPoint(int pointIndex, float value);
    // The envelope follows the mode on the message thread; asked elsewhere, the timer applies it.
    void setEnvelopeEnabled(bool enabled);
    void applyEnvelopeEnabled(bool enabled);
    // A loaded clip, judged without the file system (audio thread).
    bool holdsPlayableClip() const { return recording.load() || (! clip->isThreadRunning() && hasSamples()); }

    std::array<RealTimeCurve, 2 * ParameterValueObject::maxRealTimePoints> pressEntries {};
    std::array<RealTimeCurve, ParameterValueObject::maxRealTimePoints> unreadEntries {};
    juce::uint32 (*millisecondClock)() = &juce::Time::getMillisecondCounter;
    std::atomic<int> pendingEnvelope { 0 }; // 1 on, 2 off
    bool readLooping = false;               // the renderer reads the clip as a loop in this block
    double inClip(double position, int length) const noexcept;

    SimpleResampler resamplerLeft, resamplerRight;
    SkipFader skipFader;
    JumpTails jumpTails;
    juce::ReferenceCountedObjectPtr<ADSRMod> envelope;
    std::unique_ptr<AudioClip> clip;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> rateSmoother { 1.0f };

    int index = 0;
    std::atomic<bool> scratching { false };
    float stackLevel = 0.0f;
    bool lastProcessedBlockSilent = false; // audio thread
    std::atomic<int> recordStartOffset { 0 };
    std::atomic<float> velocityGain { 1.0f };
    juce::uint32 lastPressTime = 0;
    std::atomic<bool> recording { false }, stacking { false };
    std::atomic<bool> restackAfterStop { false };
    float trackTempo = 120.0f;
    double loopRollStart = -1.0;

    juce::AudioBuffer<float> outputBuffer, fadeBuffer;
    std::atomic<DeckLink*> linkedTurntable { nullptr };
    std::atomic<bool> loopEntered { false }, loopOn { false };
    juce::OwnedArray<MidiParam> loopPoints;
    std::atomic<bool> stopAtBar { false };
    CueControl cues;
    std::atomic<int> entranceType { 1 };
    bool soloEntranceType = false;
    int tempoEntranceType = 1;
    std::atomic<int> playState { Idle }, playMode { OneShot };

    PlayPointList playPoints;    // the audio thread's
    PlayPointList pendingPoints; // every other thread's, under pendingLock
    juce::SpinLock pendingLock;

    // Clip positions, in samples. Doubles, so that a position carried from block to block (and handed to
    // the readers) keeps its fraction anywhere in a long track: a float rounds it to the nearest half
    // sample from 2^23 on, which is heard as a phase step at every block edge.
    std::atomic<double> playPosition { 0.0 };
    std::atomic<float> currentRate { 1.0f };
    std::atomic<double> recordPosition { 0.0 };
    std::atomic<double> syncTarget { 0.0 };
    static_assert(std::atomic<double>::is_always_lock_free, "the audio thread publishes positions lock-free");
    // Sized at preparation; std::vector keeps its storage when a shorter block shrinks it.
    std::vector<float> speedPath, speedPathSlice;

    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    std::atomic<bool> stateMessageRequested { false }, focusRequested { false }, clearRequested { false };
    std::atomic<bool> launchValueKept { false };

    // The recorder. Structural changes of the clip wait for the message thread: requests from other
    // threads are atomics that the timer carries out. While a recording writes, the clip's storage is the
    // reserve and usedLength (-1 otherwise) its length.
    std::unique_ptr<LoopRecordHelper> recordHelper;
    std::unique_ptr<SamplePlayerMidiAdaptor> midiAdaptor;
    std::atomic<bool> newClipRequested { false }, recordStartPending { false }, stateRefreshRequested { false };
    std::atomic<int> stackRequest { 0 }; // 0 none, else 1 + on + 2 x restart
    std::atomic<int> trimRequest { -1 }, usedLength { -1 };
    RecordOverviewFeed overviewFeed; // the writer's measure of what it wrote, for the clip's overview
    //==== Loading, scenes and state display ==========================================================
    static std::unique_ptr<juce::DrawablePath> iconFor(Icon which);
    void loadAssetOrDownload();
    void handleAssetChange(bool ownedChanged);
    bool isPlayingForDisplay() const;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<ScannerPresetUploader> presetUploader;

    JUCE_DECLARE_NON_COPYABLE(SamplePlayer)
};
