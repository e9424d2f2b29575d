#pragma once

#include "framework/params/MidiParam.h"
#include "framework/shared/MySharedData.h"
#include "turntable/deck/ControlFilter.h"
#include "turntable/platter/PlatterEventRing.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

class MidiControllerProfileManager;
class MidiOutSink;
class Turntable;

// A deck's MIDI platter: turns a DJ controller's jog wheel into the platter's speed, glides between the
// speeds it reads over 5 ms, smooths them with a control low-pass and writes, per sample, the platter's
// speed minus the deck's motor speed into freqArray, which the deck adds to its speed while it is MIDI
// scratching. Modes: 1 none, 2 relative ticks whose rate gives the speed, 3 a 7-bit position counter, 4 the
// "DJControl Inpulse T7" (a coarse and a fine counter, and its play buttons, whose lights it drives).
//
// It also learns the controller's tick messages, chooses the MIDI inputs the shared device manager listens
// to, and keeps its settings in "TT_MIDIAdaptor".
//
// Threads: processMidi and what it calls run on the audio thread: they never allocate, lock, wait, show a
// window or send MIDI. What they find for the message thread (a learnt tick, a play state for the
// controller's lights) waits in lock-free slots that a message-thread timer takes. Screens write the mode,
// the learn flags and the preferred device; settings and device choice run on the message thread.
class TurntableMidiAdaptor : public juce::ChangeListener
{
public:
    enum PlatterMode
    {
        noPlatter = 1,
        genericVelocity = 2,
        genericPosition = 3,
        herculesT7 = 4
    };

    // The controller's messages, channels counted from 1: the play buttons of its two decks (1 and 5) and
    // the platter's coarse counter (6) are read; the others name what it sends besides.
    struct MidiMap_Turntable
    {
        MidiMap_Turntable();
        std::array<juce::MidiMessage, 9> templates;
        // Status and first data byte equal, lengths equal and at least two bytes.
        bool matches(int index, const juce::uint8* data, int size) const noexcept;
    };

    static inline const juce::Identifier settingsId { "TT_MIDIAdaptor" };
    static inline const juce::Identifier preferredDeviceId { "preferredDevice" };
    static inline const juce::Identifier modeId { "midiTouchMode" };
    static inline const juce::Identifier useControlId { "useControl" };
    static inline const juce::String herculesOutputName { "DJControl Inpulse T7" };
    static inline const juce::String noMessagesText { "No Messages Recieved - Try Again" };
    static inline const juce::String mappedText { "Success, mapped " };
    static constexpr int learnTimeoutMs = 5000;
    static constexpr int reservedSpeedValues = 152;

    explicit TurntableMidiAdaptor(Turntable* owner);
    ~TurntableMidiAdaptor() override;

    //==== Preparing thread ==========================================================================
    void setSampleRate(int rate);
    // Room for the speed array of the longest block the deck was prepared for.
    void reserveBlock(int maxBlock);
    void rebuildControlFilter();

    //==== Audio thread ==============================================================================
    void processMidi(juce::MidiBuffer& midi, int numSamples);
    void processMidiLearn(juce::MidiBuffer& midi);
    void process_GenericVelocity(juce::MidiBuffer& midi, int numSamples);
    void process_GenericPosition(juce::MidiBuffer& midi, int numSamples);
    void process_Hercules_T7(juce::MidiBuffer& midi, int numSamples);
    void buildFreqArray(int numSamples);
    // Records the controller deck's play state for its light; the message thread sends it. Does nothing
    // without an output to the controller.
    void playPauseDeck(bool playing, int controllerDeck);
    // A test source: the platter touched and swinging as a 10 Hz sine (nothing in the plug-in calls it).
    void buildTestSignal(int numSamples);
    // The platter speed minus the deck's base speed for each sample of the last block.
    const juce::Array<float>& getFreqArray() const noexcept { return freqArray; }

    //==== Message thread ============================================================================
    // Arms learning of "Tick Forward" (or "Tick Back") from the next fitting controller message, for 5 s.
    void startTickLearning(bool forwardTick);
    // Enables the inputs of the device named (every input for a name starting with "all"), disables the
    // others, from a posted task; inside a stand-alone program it only keeps the name.
    void listenToDevice(juce::String deviceName);
    juce::String getPreferredDevice() const { return preferredDevice; }
    void loadSettings(juce::ValueTree deckSettings);
    void saveSettings(juce::ValueTree deckSettings);
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    MidiControllerProfileManager& getProfileManager() noexcept { return *profileManager; }
    // The output to the controller, or null (it opens for administrators only).
    MidiOutSink* getControllerOutput() const noexcept { return t7Output.get(); }
    // Sends what the audio thread left for the controller and commits a finished tick learn now (a timer
    // does it otherwise).
    void deliverPendingWork();

    // Test hook: whether the process is a stand-alone program, in place of asking JUCE. Returns the one it
    // replaced; null restores JUCE's answer.
    using StandalonePredicate = bool (*)();
    static StandalonePredicate setStandalonePredicate(StandalonePredicate predicate);
    static bool isStandaloneProgram();

    //==== State: written on the audio thread unless noted; screens and tests read it =================
    MidiMap_Turntable midiMap;
    juce::int32 coarseSteps = 1, lastFine = 0, samplesSinceFine = 0, lastFineInterval = 0, lastCoarseSteps = 1;
    bool steadyTiming = true;
    std::atomic<int> platterMode { genericVelocity }; // screens
    std::atomic<float> lastPlatterValue { 0.0f };
    float positionCarry = 0.0f;
    Turntable* deck = nullptr;
    float rampValue = 0.0f, rampTarget = 0.0f;
    juce::int32 rampSamplesLeft = 0;
    float rampStep = 0.0f;
    juce::int32 rampLength = 0;
    double lastEventTime = -1.0;
    bool forward = true;
    double sampleRate = 0.0;
    PlatterEventRing events;
    juce::Array<float> freqArray;
    std::unique_ptr<MidiParam> sensitivity, friction;
    std::atomic<bool> learnForward { false }, learnBack { false }; // screens
    std::atomic<juce::int64> learnStartTime { 0 };                 // screens
    std::atomic<bool> t7Playing { false };
    std::atomic<bool> useControl { true }; // screens
    MidiParam freq, bw;

private:
    // What the audio thread hands the message thread about a tick learn.
    struct LearnSlot
    {
        enum State
        {
            empty,
            writing,
            ready
        };
        std::atomic<int> state { empty };
        bool timedOut = false;
        bool forwardTick = true;
        int channel = 1, controller = 0, value = 0;
    };

    struct WorkTimer : public juce::Timer
    {
        explicit WorkTimer(TurntableMidiAdaptor& a) : adaptor(a) {}
        void timerCallback() override { adaptor.deliverPendingWork(); }
        TurntableMidiAdaptor& adaptor;
    };

    MidiParam* deckParam(int index) const noexcept;
    float deckValue(int index) const noexcept;
    bool isMappedToTouch(const juce::uint8* data, int size, bool full) const noexcept;
    // Starts the glide to target unless it is heading there already.
    void glideTo(float target) noexcept;
    void addEvent(double time, float speed) noexcept;
    void setTick(bool forwardTick) noexcept;
    int matchTick(const juce::uint8* data, int size, bool& forwardTick) const noexcept;
    void addFineStep(int q, int u) noexcept;
    void countSamples(int samples) noexcept;
    void postLearn(bool timedOut, bool forwardTick, int channel, int controller, int value) noexcept;
    void commitLearn();
    void sendPlayStates();
    void openControllerOutput();
    void updateTimer();

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::String preferredDevice { "all" };
    ControlFilter controlFilter;
    juce::SpinLock filterLock;
    std::atomic<bool> filterPending { false };
    double pendingCutoff = 0.0, pendingQ = 0.0;
    std::unique_ptr<MidiOutSink> t7Output;
    std::unique_ptr<MidiControllerProfileManager> profileManager;
    LearnSlot learnSlot;
    std::array<std::atomic<int>, 2> pendingPlayState { { { -1 }, { -1 } } };
    WorkTimer workTimer { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE(TurntableMidiAdaptor)
    JUCE_DECLARE_NON_COPYABLE(TurntableMidiAdaptor)
};
