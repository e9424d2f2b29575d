#pragma once

#include "modulation/sources/AutoMod.h"

#include <atomic>
#include <memory>

// The envelope follower: the owner's input level in decibels, mapped through a detection range onto
// 0..1, held at its peaks for the hold time and smoothed with separate attack and release times.
class EnvFollMod : public AutoMod
{
public:
    EnvFollMod();
    ~EnvFollMod() override;

    void processAutomation(ModState::Ptr state) override; // audio thread
    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    juce::Component* getEditor() override; // owned by the caller; null until ui/ has set its maker

    // The detection range in dB. Written by the editor on the message thread, read per sample without a
    // lock. A minimum above the maximum takes both as the maximum.
    void setDetectionRange(float minDb, float maxDb);
    float getRangeMin() const noexcept { return rangeMin.load(std::memory_order_relaxed); }
    float getRangeMax() const noexcept { return rangeMax.load(std::memory_order_relaxed); }

    // A level in dB as a place in the detection range, 0..1. An empty range gives 0 below it, 1 at or above.
    static float mapToRange(float db, float minDb, float maxDb) noexcept;

    // What the views show, as the last monitored block left it, without touching the running state that
    // the audio thread swaps: the block's peak input level (linear), the output (0..1) and the input after
    // the hold stage, mapped into the range (0..1).
    float getShownInputLevel() const noexcept { return shownInput.load(std::memory_order_relaxed); }
    float getShownOutput() const noexcept { return shownOutput.load(std::memory_order_relaxed); }
    float getShownHeldInput() const noexcept { return shownHeld.load(std::memory_order_relaxed); }

    MidiParam& getAttackParam() noexcept { return *attack; }
    MidiParam& getReleaseParam() noexcept { return *release; }
    MidiParam& getAttackSlopeParam() noexcept { return *attackSlope; }
    MidiParam& getReleaseSlopeParam() noexcept { return *releaseSlope; }
    MidiParam& getHoldParam() noexcept { return *hold; }

    static inline const juce::Identifier rangeMinId { "envRange_min" };
    static inline const juce::Identifier rangeMaxId { "envRange_max" };

private:
    std::atomic<float> rangeMin { -60.0f }, rangeMax { 0.0f };
    std::atomic<float> shownInput { 0.0f }, shownOutput { 0.0f }, shownHeld { 0.0f };
    std::unique_ptr<MidiParam> attack, release, attackSlope, releaseSlope, hold;

    JUCE_DECLARE_NON_COPYABLE(EnvFollMod)
};
