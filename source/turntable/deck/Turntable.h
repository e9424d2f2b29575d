#pragma once

#include "framework/plugin/InternalPlugin.h"
#include "framework/util/LockFreeQueue.h"
#include "sampler/player/DeckLink.h"
#include "turntable/deck/ControlFilter.h"
#include "turntable/deck/DeckRamp.h"
#include "turntable/deck/SpeedHistory.h"

#include <atomic>
#include <memory>

class LibraryManager;
class SamplePlayer;
class ScratchableStream;
class TurntableManager;
class TurntableMidiAdaptor;
class VinylAdaptor;

// The virtual deck: one playback speed per sample from its motor, the mouse, the vinyl and MIDI platter
// inputs or host automation, a position within the host's bar for sync and slicing, and the crossfader
// gain per sample. It writes its mix into channels 0 and 1 of the block it is given.
//
// Threads: the block runs on the audio thread; parameters change on any thread (the audio thread for MIDI,
// automation and the deck's own writes, the message thread for screens, the load/save thread for scenes).
// What other threads write and the audio thread reads is atomic; a resync asked for outside the deck's
// block (another thread, or before the block) runs on the audio thread at the start of its next block.
class Turntable : public InternalPlugin, public juce::Timer, public DeckLink
{
public:
    // Per-sample arrays keep their storage between blocks of any length up to this many samples.
    using SampleArray = juce::Array<float, juce::DummyCriticalSection, 8192>;

    // Indices into the parameter array: the identity that MIDI maps and modulation links use.
    enum Param
    {
        playParam = 0,
        stopParam = 1,
        syncParam = 2,
        syncLockParam = 3,
        ffParam = 4,
        rewParam = 5,
        playSpeedParam = 6,
        touchParam = 7,
        scratchParam = 8,
        useTicksParam = 9,
        tickForwardParam = 10,
        tickBackParam = 11,
        tempoShiftParam = 12,
        pitchShiftParam = 13,
        firstCueParam = 14,
        firstClearCueParam = 22,
        sliceTriggerParam = 30,
        sliceLengthParam = 31,
        sliceOffsetParam = 32,
        firstSliceParam = 33,
        sensitivityParam = 41,
        frictionParam = 42,
        numDeckParams = 43
    };
    static constexpr int numCues = 8;
    static constexpr int numSlices = 8;
    static constexpr int historyStride = 32;
    static constexpr int displayQueueSize = 1000;

    explicit Turntable(TurntableManager* owner);
    ~Turntable() override;

    const juce::String getName() const override { return "Turntable"; }

    //==== Construction and the deck's place (Turntable.cpp) ==========================================
    // Stores the players; the first becomes the one the cue pads act on.
    void connectSamplers(juce::Array<SamplePlayer*> players)
    {
        connectedSamplers = players;
        activeSamplerIndex.store(players.isEmpty() ? -1 : 0);
    }
    const juce::Array<SamplePlayer*>& getConnectedSamplers() const noexcept { return connectedSamplers; }
    juce::Array<SamplePlayer*> getSamplers() const;
    // The deck's position in the manager's list; 0 without a manager, -1 when the manager lists it not.
    int getIndex() const;
    // The deck screens' ways into the library: a folder dropped on the deck is scanned for audio, and a
    // web file is fetched into its local download file.
    void scanDirectory(juce::File folder);
    void downloadFile(const juce::URL& address);
    TurntableManager* getManager() const noexcept { return manager; }
    juce::Colour getColor() const;
    void timerCallback() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    juce::Component* createNativeUI() override { return nullptr; }

    VinylAdaptor& getVinylAdaptor() noexcept { return *vinylAdaptor; }
    TurntableMidiAdaptor& getMidiAdaptor() noexcept { return *midiAdaptor; }
    MidiParam& param(Param index) const noexcept { return *params.getUnchecked(index); }

    //==== Parameters (TurntableParameters.cpp, TurntableParameterChanges.cpp) ========================
    // Runs synchronously on the thread that changed the parameter (see the class comment).
    void parameterValueChanged(int index, float value) override;
    void loadTriggerIcons();

    //==== Scenes and settings (TurntableState.cpp) ===================================================
    void loadSettings(juce::ValueTree tree);
    void saveSettings(juce::ValueTree tree);
    // Appends the chain slots the deck's settings in tree name, before loadSettings (see
    // EffectsHost::growToMap); false when the calling thread was asked to stop.
    bool growChainForSettings(const juce::ValueTree& tree);
    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    // A host state's "Scratch" is restored at once and read back by a host before the load job has run:
    // while kept, the next scene load leaves the speed as it is rather than at the nominal speed it keeps.
    void keepSpeedThroughNextLoad(bool keep) noexcept { speedKept = keep; }
    using InternalPlugin::loadSettings;
    using InternalPlugin::saveSettings;

    //==== Speed model (TurntableSpeed.cpp); audio thread unless noted ================================
    void prepareToPlay_internal(double sampleRate, int blockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void setPlayHead(juce::AudioPlayHead* head) override;
    void rebuildControlFilter();
    void processBlock_vinyl(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processBlock_audio(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processVinylControl(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // Set by the deck manager around the deck's block: the main processor's whole block, from which the
    // vinyl input reads its pair. The deck itself runs on a view of channels 0 and 1, which would leave a
    // second input pair (inputs 3 and 4) unheard.
    void setVinylSource(juce::AudioBuffer<float>* block) noexcept { vinylSource = block; }
    void calculateCurrentFreq(int numSamples, juce::MidiBuffer& midi);
    void buildFreqPath(int numSamples);
    void applyCrossfadeCurve();

    float getBaseSpeed() const;
    bool isPlayingNearBaseSpeed() const;
    bool isScratching() const;
    // Any thread: the screens' and the MIDI platter's inputs.
    void setMouseScratch(float factor) noexcept { mouseScratch.store(factor); }
    float getMouseScratch() const noexcept { return mouseScratch.load(); }
    void setMouseScratching(bool on);
    bool isMouseScratching() const noexcept { return mouseScratching.load(); }
    void setMidiScratching(bool on);
    bool isMidiScratching() const noexcept { return midiScratching.load(); }
    // A one-block speed factor, used when its length equals the next block's (message thread).
    void addScratch(juce::Array<float>* factors);
    void setAutomationMode(bool on) noexcept { automationMode.store(on); }
    bool isAutomationMode() const noexcept { return automationMode.load(); }

    //==== Sync, slicing and the volume curve (TurntableSync.cpp, TurntableVolume.cpp) ================
    void moveInset(const float* speeds, int numSamples);
    void checkAutoSync(int numSamples);
    void buildVolumeCurve(const float* crossfade, int numSamples);
    void resync();
    bool isSynced();
    void play();
    void pause() { play(); }
    // The bar's fraction (0..1) at a host position, counted in quarter notes; 0 without information.
    static float CalculateMeterPercentage(juce::Optional<juce::AudioPlayHead::PositionInfo> position);
    // One bar at the internal rate (44100 without a rate or a time signature).
    double getMeasureLength() const;
    // The eighth of a bar that the speed must stay near 1.0 before sync returns; 5512.5 without a rate or
    // a time signature.
    double getAutoSyncLimit() const;
    static double autoSyncLimit(double internalRate, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);

    //==== The linked players (TurntableSamplers.cpp) ==================================================
    bool isDeckScratching() const override { return isScratching(); }
    int getDeckIndex() const override { return getIndex(); }
    const float* getDeckSpeedPath(int& numSpeeds) const override
    {
        numSpeeds = speedPath.size();
        return speedPath.begin();
    }
    float getDeckPlaySpeed() const override { return valueOf(playSpeedParam); }
    float getDeckCurrentSpeed() const override { return lastSpeed.load(std::memory_order_relaxed); }
    // The player the cue pads act on: the first connected one, then the one focused last (if linked here).
    SamplePlayer* getActiveSampler() const noexcept;
    void stop();
    void skipBackTo(float f);
    void skipBackBy(float f);
    // The overview the deck screens draw (message thread): numPoints levels 0..1 over measures bars around
    // each playing player's position.
    void updateArray(int numPoints, float measures);
    // A live stream that follows this deck: it re-syncs with the deck and adds its level to the overview.
    // Not owned; unlink (nullptr) before the stream goes.
    void linkStream(ScratchableStream* stream);
    ScratchableStream* getLinkedStream() const noexcept { return linkedStream.load(); }
    const juce::Array<float>& getOverview() const noexcept { return overview; }

    //==== What screens and tests read ================================================================
    float getMeasurePhase() const noexcept { return measurePhase.load(); }
    void setMeasurePhase(float phase) noexcept { measurePhase.store(phase); }
    double getInsetLength() const noexcept { return insetLength.load(); }
    double getInsetPosition() const noexcept { return insetPosition.load(); }
    float getLastSpeed() const noexcept { return lastSpeed.load(); }
    float getNearBaseSamples() const noexcept { return nearBaseSamples; }
    const DeckRamp& getSpeedSmoother() const noexcept { return speedSmoother; }
    const SampleArray& getSpeedPath() const noexcept { return speedPath; }
    // The block's speeds, which a linked stream may overwrite within the deck's block (audio thread).
    float* getWritableSpeedPath(int& numSpeeds) noexcept
    {
        numSpeeds = speedPath.size();
        return speedPath.data();
    }
    const SampleArray& getGainCurve() const noexcept { return gainCurve; }
    const SpeedHistory& getSpeedHistory() const noexcept { return speedHistory; }
    LockFreeQueue& getSpeedQueue() noexcept { return *speedQueue; }
    LockFreeQueue& getGainQueue() noexcept { return *gainQueue; }
    const juce::AudioBuffer<float>& getDeckMix() const noexcept { return deckMix; }
    bool isResyncPending() const noexcept { return resyncRequested.load() || syncCheckRequested.load(); }

private:
    static BusesProperties deckBuses();
    void createParameters();
    void setParam(Param index, float plainValue);
    float valueOf(Param index) const noexcept { return params.getUnchecked(index)->getParamValue(); }
    bool isOnAudioThread() const noexcept;
    void runPendingResync();
    void sliceChanged(int index);
    void slicePressed(int slice, float value);
    juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition();
    bool drives(const SamplePlayer* player) const;
    // Moves every driven player by window (scaled by its tempo) at sample offset of the block, where it has
    // already moved by movedInBlock of the deck's samples since the block's start.
    void jumpSamplers(double window, int offset, double movedInBlock);
    void resyncLoopSamplers();
    void runSamplers(const juce::AudioBuffer<float>& input, const juce::MidiBuffer& midi);
    void pressCue(int index, float value);

    juce::SharedResourcePointer<MySharedData> sharedData;
    LibraryManager* library = nullptr;
    TurntableManager* manager = nullptr;
    ControlFilter controlFilter;
    float sampleRate = 0.0f;
    SampleArray speedPath;
    juce::Array<float> scratchArray;
    juce::CriticalSection scratchLock;
    std::atomic<bool> midiScratching { false };
    std::atomic<bool> mouseScratching { false };
    std::atomic<float> mouseScratch { 1.0f };
    float lastPpq = 0.0f;
    float nearBaseSamples = 0.0f;
    SampleArray gainCurve;
    DeckRamp gainSmoother;
    DeckRamp speedSmoother;
    std::atomic<float> lastSpeed { 0.0f };
    juce::AudioBuffer<float> deckMix;
    juce::AudioBuffer<float> workBuffer;
    SpeedHistory speedHistory;
    LockFreeQueue::Ptr speedQueue, gainQueue;
    std::atomic<bool> automationMode { false };
    std::atomic<bool> speedKept { false };
    std::atomic<float> measurePhase { 0.0f };
    juce::Array<SamplePlayer*> connectedSamplers;
    std::unique_ptr<VinylAdaptor> vinylAdaptor;
    std::unique_ptr<TurntableMidiAdaptor> midiAdaptor;
    std::atomic<double> insetLength { 0.0 };
    std::atomic<double> insetPosition { 0.0 };
    juce::Array<float> overview;
    float overviewMeasures = 0.0f;
    std::atomic<ScratchableStream*> linkedStream { nullptr };

    juce::MidiBuffer vinylMidi;
    juce::AudioBuffer<float>* vinylSource = nullptr; // audio thread
    float lastGainSent = -1.0f;
    float lastCrossfadeX = -1.0f, lastLawGain = 0.0f, lastVolumeDb = 0.0f, lastVolumeGain = 1.0f;
    float lawOffset = -1.0f, lawCurve = -1.0f;
    std::atomic<bool> resyncRequested { false }, syncCheckRequested { false };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    std::atomic<int> activeSamplerIndex { -1 };
    juce::MidiBuffer samplerMidi;

    JUCE_DECLARE_NON_COPYABLE(Turntable)
};
