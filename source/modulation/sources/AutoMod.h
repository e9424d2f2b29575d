#pragma once

#include "framework/params/MidiParam.h"
#include "framework/shared/MySharedData.h"
#include "framework/util/LockFreeQueue.h"
#include "modulation/sources/ModLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// Base of every modulation source. A source produces a control signal block by block into the running
// state its owner hands it, and its links add that signal to parameters. The base itself is the empty
// slot (kind none): it produces nothing.
class AutoMod : public juce::ReferenceCountedObject, public juce::ChangeBroadcaster
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutoMod>;

    // Stored states may name any number: every int is a value of the type, and the unknown ones read as
    // kind none where a kind is chosen.
    enum MOD_TYPE : int
    {
        NONE = 0,
        LFO = 1,
        ENV_FOLLOWER = 2,
        ADSR = 3,
        STEP_SEQUENCER = 4,
        META = 5,
        CURVE = 6,
        MIDI = 7,
        AUDIO = 8
    };

    // Running buffers cover blocks of up to this many samples without allocating.
    static constexpr int maxBlockSamples = ParameterValueObject::maxModulationBlock;
    static constexpr int historySize = 70;
    static constexpr int outputQueueSize = 100;

    // The running state of one source for one list of one owner.
    class ModState : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ModState>;

        ModState();

        juce::int64 workA = 0, workB = 0;
        juce::uint64 sampleCounter = 0;
        bool isMonitored = true;
        float inputLevel = 0.0f;
        juce::Array<float> inputSamples;
        // A kind grows this to the block length and never shrinks it; its last element is the current value.
        juce::Array<float> output;
        int numSamples = 0;
        float position = 0.0f;
        int stage = 0;
        bool playing = false;
        float releaseLevel = 0.0f;
        float phase = 0.0f;
        float heldPeak = 0.0f;
        float holdCountdown = 0.0f;

        // The source's current value: the output's value at the end of the current block (its last
        // element when the block length is not known), or 0 before any output.
        float getLastOutput() const noexcept
        {
            if (output.isEmpty())
                return 0.0f;
            return numSamples > 0 && numSamples <= output.size() ? output.getUnchecked(numSamples - 1)
                                                                 : output.getLast();
        }

        JUCE_DECLARE_NON_COPYABLE(ModState)
    };

    using SourceList = juce::ReferenceCountedArray<AutoMod, juce::CriticalSection>;
    using StateList = juce::Array<ModState::Ptr, juce::CriticalSection>;

    AutoMod();
    ~AutoMod() override;

    //==== Virtual interface, in slot order ===========================================================
    virtual void trigger(bool hardRestart);
    virtual void trigger(ModState::Ptr state, bool hardRestart);
    virtual void processAutomation(ModState::Ptr state); // audio thread
    virtual void loadScene(juce::ValueTree node);        // clears the links; the state loader re-adds them
    virtual void saveScene(juce::ValueTree node);
    virtual juce::Component* getEditor(); // owned by the caller; defined beside the view, in ui/modulation/

    //==== Kind, name, look ===========================================================================
    MOD_TYPE getType() const noexcept { return type; }
    void setType(MOD_TYPE newType);
    static juce::String getLabel(int kind);
    juce::String getName() const;
    juce::Path getIcon() const;
    juce::Colour getColour() const noexcept { return colour; }

    //==== Running states =============================================================================
    void addState(ModState::Ptr state);
    void removeState(ModState::Ptr state);
    int getNumActiveStates() const;
    ModState::Ptr getActiveState(int index) const;
    ModState::Ptr getCurrentState() const { return currentState; }

    // End-of-block hook of every kind: feeds the editor's display from a monitored state. Audio thread;
    // never waits.
    void updateQueue(ModState::Ptr state);
    // The display history, oldest value first. Message thread.
    juce::Array<float> getLatestData();
    // The same into an array the caller keeps, so that a view polling it allocates nothing once warm.
    void getLatestData(juce::Array<float>& ordered);
    // The newest value of the display history. Message thread.
    float getLatestValue();

    //==== Links (message thread, or the load thread while the audio thread holds off) ================
    // Every link edit keeps the linked value objects' link counts.
    void addLink(MidiParam* param, float depth);
    void removeLink(int index);
    void clearLinks();
    void setLinkDepth(int index, float depth);
    int getNumLinks() const;
    ModLink getLink(int index) const;
    // The index of the first link whose parameter shares valueObject, or -1.
    int findLinkTo(const ParameterValueObject* valueObject) const;
    juce::CriticalSection& getLinkLock() noexcept { return linkLock; }

    void setBoundParam(MidiParam* p) { boundParam = p; }
    MidiParam* getBoundParam() const { return boundParam.get(); }
    bool hasBoundParam() const { return boundParam.get() != nullptr; }

    MidiParam& getSyncParam() noexcept { return *syncParam; }
    MidiParam& getRangeParam() noexcept { return *rangeParam; }
    MidiParam& getLoopModeParam() noexcept { return *loopModeParam; }

    //==== Driver routines ============================================================================
    // Brings a state list in line with its source list: new states for missing indexes, surplus dropped.
    static void syncStatesArray(StateList& states, const SourceList& sources);
    // Adds each enabled source's output, scaled by each link's depth, to the linked value objects.
    // Audio thread.
    static void accumulateModValues(const SourceList& sources, const StateList& states, const StateList& extraStates,
                                    int numSamples, bool growOutputs, bool audioRate,
                                    const ParameterValueObject* onlyFor);

    bool enabled = true;
    bool isLocked = false;
    juce::String name;

    static inline const juce::Identifier modTypeId { "modType" };

protected:
    // Kinds give the source a state of its own from their constructor and make it current. The source
    // keeps it, so that the audio thread never releases the last reference when a monitored state of an
    // owner becomes current.
    void adoptOwnState(ModState::Ptr s)
    {
        ownState = s;
        currentState = s;
    }
    juce::SharedResourcePointer<MySharedData> sharedData;

private:
    void addToAccumulators(const ModState& state, int numSamples, bool audioRate, const ParameterValueObject* onlyFor);
    // Moves what the audio thread queued for the display into the history.
    void pullHistory();

    juce::Colour colour;
    LockFreeQueue outputQueue;
    juce::Array<float> history;
    int historyWritePos = 0;
    mutable juce::CriticalSection stateLock;
    juce::Array<ModState::Ptr> activeStates;
    ModState::Ptr currentState, ownState;
    std::unique_ptr<MidiParam> syncParam, rangeParam, loopModeParam;
    juce::WeakReference<MidiParam> boundParam;
    // Edited on the message thread; the audio thread only try-locks it and skips the source for a block
    // when an edit is under way.
    juce::CriticalSection linkLock;
    juce::Array<ModLink> links;
    MOD_TYPE type = NONE;

    JUCE_DECLARE_WEAK_REFERENCEABLE(AutoMod)
    JUCE_DECLARE_NON_COPYABLE(AutoMod)
};
