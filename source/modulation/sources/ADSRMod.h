#pragma once

#include "modulation/sources/AutoMod.h"

#include <atomic>
#include <memory>

// An attack-decay-sustain-release envelope with a curvature per segment. In a source list it opens when
// the block's input level rises above the trigger level and releases when the level falls below it; owned
// directly (sample players, gates, glitch effects) it is started, stopped and read sample by sample, and
// applyToBlock uses it as a gain.
class ADSRMod : public AutoMod, private juce::ChangeListener
{
public:
    enum EnvPhase
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustain = 3,
        release = 4
    };

    ADSRMod();
    ~ADSRMod() override;

    //==== Source interface ===========================================================================
    void trigger(bool hardRestart) override;
    void trigger(ModState::Ptr state, bool hardRestart) override;
    // Level-triggered envelope for one block, timed at the rate the source runs at: the published
    // internal rate, or the envelope's own rate when none is published. Audio thread.
    void processAutomation(ModState::Ptr state) override;
    void loadScene(juce::ValueTree node) override;
    void saveScene(juce::ValueTree node) override;
    juce::Component* getEditor() override; // owned by the caller; null until ui/ has set its maker

    //==== Direct use, on the current state ===========================================================
    // Ignored below 1. The time base of the direct operations.
    void setSampleRate(int rate);
    float getSampleRate() const noexcept { return sampleRate.load(); }
    void syncParams();
    void refreshAllParams() { syncParams(); }

    void setAttack(float ms);
    void setDecay(float ms);
    void setRelease(float ms);
    void setSustain(float level);

    void startPlaying(bool hardRestart, ModState::Ptr state = nullptr);
    void stopPlaying(bool withRelease);
    void reset();
    // Audio thread: advances the current state and returns the envelope value.
    float getValueAfter(int samples);
    // Audio thread: multiplies every channel of the block by the envelope; an idle envelope clears it.
    void applyToBlock(juce::AudioBuffer<float>& buffer);

    bool isPlaying() const;
    bool isInRelease() const;
    float getCurrentEnvelopValue() const;

    // On (the default), the attack goes on to the decay and the sustain level; off, the attack's end goes
    // straight to the sustain level. Sends a change message when it changes. Message thread.
    void setDecaySustainEnabled(bool on);
    bool isDecaySustainEnabled() const noexcept { return decaySustainOn.load(); }

    // The current state's stage and time in it (ms), as the audio thread last left them: views read these
    // rather than the state, which the audio thread may swap.
    int getShownStage() const noexcept { return shownStage.load(std::memory_order_relaxed); }
    float getShownStageMs() const noexcept { return shownStageMs.load(std::memory_order_relaxed); }
    float getShownValue() const noexcept { return shownValue.load(std::memory_order_relaxed); }

    float getEnvelopeAtTime(EnvPhase stage, float ms) const;
    float getEnvelopeAtTime(ModState::Ptr state) const;
    // The time within the state's stage at which the curve reaches the state's current output.
    float calculatePhaseTimeFromEnv(ModState::Ptr state) const;

    //==== Fields the editor and tests read ===========================================================
    float getAttackMs() const noexcept { return attackMs.load(); }
    float getDecayMs() const noexcept { return decayMs.load(); }
    float getReleaseMs() const noexcept { return releaseMs.load(); }
    float getSustainLevel() const noexcept { return sustainLevel.load(); }
    float getLastInputLevel() const noexcept { return lastInputLevel.load(); }
    float getTriggerLevel() const noexcept { return triggerLevel.load(); }
    void setTriggerLevel(float gain) noexcept { triggerLevel.store(gain); }
    float getOutputLevel() const noexcept { return outputLevel.load(); }

    MidiParam& getAttackParam() noexcept { return *attackParam; }
    MidiParam& getDecayParam() noexcept { return *decayParam; }
    MidiParam& getSustainParam() noexcept { return *sustainParam; }
    MidiParam& getReleaseParam() noexcept { return *releaseParam; }
    MidiParam& getAttackSlopeParam() noexcept { return *attackSlopeParam; }
    MidiParam& getDecaySlopeParam() noexcept { return *decaySlopeParam; }
    MidiParam& getReleaseSlopeParam() noexcept { return *releaseSlopeParam; }

    static inline const juce::Identifier triggerLevelId { "triggerLevel" };
    static inline const juce::Identifier decaySustainId { "decaySustain" };

private:
    // The envelope's timing and shape, read once per block or call so that the per-sample loop works on
    // locals while the message thread may update the fields.
    struct Shape
    {
        float attackMs, decayMs, releaseMs, sustainValue, attackSlope, decaySlope, releaseSlope;
        bool decaySustain;
        // The stage that follows the attack.
        int afterAttack() const noexcept { return decaySustain ? decay : sustain; }
        double length(int stage) const noexcept;
        float curve(int stage, float ms, float releaseLevel) const noexcept;
    };
    Shape currentShape() const noexcept;

    // Moves the state by one step of the given length; at most one stage change. Audio thread.
    static void stepOneSample(ModState& state, double& positionMs, const Shape& shape, double msPerSample) noexcept;
    // One step of the direct operations: crosses as many stages as the step covers. Audio thread.
    static float advance(ModState& state, const Shape& shape, double ms) noexcept;
    void openGate(ModState& state);
    // The envelope's value where the state stands: its last output, whatever the block length.
    static float valueNow(const ModState& state, const Shape& shape) noexcept;
    static float timeFromLevel(int stage, float releaseLevel, float level, const Shape& shape) noexcept;
    float secondsPerMeasure() const;
    float timeFromParam(const MidiParam& p, float previous) const;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    juce::Array<MidiParam*> allParams() const;
    void publish(const ModState& state) noexcept;

    std::atomic<float> attackMs { 1000.0f }, decayMs { 1000.0f }, releaseMs { 1000.0f };
    std::atomic<float> lastInputLevel { 0.0f };
    std::atomic<float> triggerLevel { 0.5f };
    std::atomic<float> sustainLevel { 0.1f };
    std::atomic<float> sampleRate { 44100.0f };
    std::atomic<float> outputLevel { 0.0f };
    std::atomic<bool> decaySustainOn { true };
    std::atomic<int> shownStage { idle };
    std::atomic<float> shownStageMs { 0.0f };
    std::atomic<float> shownValue { 0.0f };
    std::unique_ptr<MidiParam> attackParam, decayParam, sustainParam, releaseParam, attackSlopeParam, decaySlopeParam,
        releaseSlopeParam;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ADSRMod)
    JUCE_DECLARE_NON_COPYABLE(ADSRMod)
};
