#pragma once

#include "modulation/sources/AutoMod.h"

#include <atomic>
#include <memory>

// The step sequencer: a looping ring of points, one cycle per "Length" measures, locked to the host's
// position ("Sync") or running freely at its tempo. "Steps" keys hold values drawn in the editor or recorded
// from a parameter; the points between keys follow a segment shape toward a destination.
class SeqMod : public AutoMod, private juce::ChangeListener
{
public:
    enum Shape
    {
        linear = 1,
        bezier = 2,
        quad = 3,
        exponential = 4
    };
    enum Dest
    {
        next = 1,
        prev = 2,
        max = 3,
        min = 4,
        zero = 5
    };

    static constexpr int defaultNumPoints = 128;

    SeqMod();
    ~SeqMod() override;

    //==== Source interface ===========================================================================
    // One block of output, and recording of an armed parameter. Takes the points' lock once per block, and
    // only when it is free: while an edit holds it the block keeps the last value. Audio thread.
    void processAutomation(ModState::Ptr state) override;
    void loadScene(juce::ValueTree node) override;
    void saveScene(juce::ValueTree node) override;
    juce::Component* getEditor() override; // owned by the caller; null until ui/ has set its maker

    //==== The sequence ===============================================================================
    float getCurrentPercentage(ModState::Ptr state);
    float getCurrentPercentage() { return getCurrentPercentage(getCurrentState()); }
    float getAutoVal(float position) const;
    // The values at count positions under one hold of the data lock: a view reads all it draws at once
    // rather than taking the lock once per point.
    void getAutoVals(const float* positions, float* dest, int count) const;
    // Writes the key at position; during a gesture the keys skipped since the last write are filled in.
    void setAutomationData(float position, float value);
    void rebuildAutomation();
    void clearAutomation(float value);
    int getKeyIndexForPerc(float position) const;
    void setGesturing(bool isGesturing);
    // Arms recording of param (its gestures write keys), or disarms with null.
    void setRecording(MidiParam* param);
    void setWasRecorded(bool recorded) noexcept { wasRecorded = recorded; }

    // What the views show, without touching the running state that the audio thread swaps: the monitored
    // state's play position as the last block left it, and whether a drawing gesture is under way.
    float getShownPosition() const noexcept { return shownPosition.load(std::memory_order_relaxed); }
    bool isGesturing() const noexcept { return shownGesturing.load(std::memory_order_relaxed); }

    bool isRecordArmed() const noexcept { return recordArmed.load(); }
    bool hasBeenRecorded() const noexcept { return wasRecorded.load(); }
    MidiParam* getRecordTarget() const noexcept { return recordTarget.load(); }
    float getRecordBase() const noexcept { return recordBase.load(); }
    int getNumPoints() const;
    float getPoint(int index) const;
    // The stored form of the points: four decimals each, one blank between them.
    juce::String getAutoDataText() const;
    juce::CriticalSection& getDataLock() noexcept { return dataLock; }

    MidiParam& getStepsParam() noexcept { return *stepsParam; }
    MidiParam& getShapeParam() noexcept { return *shapeParam; }
    MidiParam& getSkewParam() noexcept { return *skewParam; }
    MidiParam& getDestParam() noexcept { return *destParam; }
    MidiParam& getAmtParam() noexcept { return *amtParam; }
    MidiParam& getLengthParam() noexcept { return *lengthParam; }

    static inline const juce::Identifier autoDataId { "autoData" };

private:
    // The ring arithmetic of one moment's settings, computed once per block or edit.
    struct Keys
    {
        int numKeys, numPoints;
        int keyOf(double position) const noexcept; // the key at or before position, 0..numKeys-1
        int pointOfKey(int key) const noexcept;    // the key's point, wrapping round the ring
        int keyPointOf(double position) const noexcept { return pointOfKey(keyOf(position)); }
    };
    Keys currentKeys() const noexcept;
    float cyclePosition(const ModState& state, double samplesIntoBlock) const noexcept;
    float valueAtLocked(float position) const noexcept;
    void writeKeyLocked(float position, float value);
    void rebuildLocked();
    void recordBlock(ModState& state);
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    juce::Array<MidiParam*> listenedParams() const;

    std::atomic<bool> recordArmed { false }, wasRecorded { false };
    // Guarded by dataLock.
    juce::Array<float> autoData;
    bool gesturing = false;
    int lastWrittenPoint = -1;
    mutable juce::CriticalSection dataLock;
    int shapeMode = 1, destMode = 1;
    std::atomic<MidiParam*> recordTarget { nullptr };
    std::atomic<float> recordBase { -1.0f };
    std::atomic<float> shownPosition { 0.0f };
    std::atomic<bool> shownGesturing { false };
    std::unique_ptr<MidiParam> stepsParam, shapeParam, skewParam, destParam, amtParam, lengthParam;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SeqMod)
    JUCE_DECLARE_NON_COPYABLE(SeqMod)
};
