#pragma once

#include "modulation/curves/Curve.h"
#include "modulation/sources/AutoMod.h"
#include "modulation/sources/ModTransport.h"

#include <atomic>
#include <memory>

// A drawn curve played over a length in bars: looping (on the host's song position with "Sync" on, on
// its own sample clock otherwise), or one-shot, started each time the owner's input level rises above
// the trigger level and then held at its end value. The curve is read under one try-lock per block.
class CurveMod : public AutoMod, private juce::ChangeListener
{
public:
    CurveMod();
    ~CurveMod() override;

    void processAutomation(ModState::Ptr state) override; // audio thread
    void trigger(bool hardRestart) override;
    void trigger(ModState::Ptr state, bool hardRestart) override;
    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    juce::Component* getEditor() override; // owned by the caller; null until ui/ has set its maker

    // The place in the curve, 0..1, that the state has reached; 0 for a null state.
    float getCurrentPercentage(ModState::Ptr state);
    float getCurrentPercentage() { return getCurrentPercentage(getCurrentState()); }
    // The place that the last block of a monitored state reached, 0..1: what the editor marks on its
    // timer without touching a running state. Any thread.
    float getPlayPosition() const noexcept { return playPosition.load(std::memory_order_relaxed); }

    Curve& getCurve() noexcept { return curve; }
    MidiParam& getLengthParam() noexcept { return *length; }
    float getTriggerLevel() const noexcept { return triggerLevel.load(std::memory_order_relaxed); }
    void setTriggerLevel(float level) noexcept { triggerLevel.store(level, std::memory_order_relaxed); }
    float getLastInputLevel() const noexcept { return lastInputLevel.load(std::memory_order_relaxed); }

    enum RunStage
    {
        idle = 0,
        running = 1,
        finished = 2
    };
    static constexpr float shortestLength = 1.0f / 64.0f;
    static inline const juce::Identifier triggerLevelId { "triggerLevel" };
    static inline const juce::Identifier curveChildId { "curve" };

private:
    // Block-constant timing: length in bars, one-shot duration and the looping period.
    struct Timing
    {
        ModTransport transport;
        bool synced = false, looping = true;
        double lengthBars = 1.0;
        double oneShotMs = 0.0;
        double loopSamples = 0.0;
    };
    Timing readTiming();
    float percentage(const ModState& state, const Timing& timing);
    bool isLooping();
    void publishPlayPosition(const ModState& state, const Timing& timing);
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    std::atomic<float> lastInputLevel { 0.0f };
    std::atomic<float> triggerLevel { 0.5f };
    std::atomic<float> playPosition { 0.0f };
    std::unique_ptr<MidiParam> length;
    Curve curve;

    JUCE_DECLARE_NON_COPYABLE(CurveMod)
};
