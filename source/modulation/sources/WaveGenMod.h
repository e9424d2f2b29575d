#pragma once

#include "modulation/oscillators/WaveGenerator.h"
#include "modulation/sources/AutoMod.h"
#include "modulation/sources/ModTransport.h"

#include <memory>

// The LFO: one wave shape of a waveform generator as a per-sample control signal. Free-running in hertz,
// or a cycle length in measures that follows the host tempo; with "Sync" on the phase is re-derived from
// the song position every block, so the cycle stays locked to the bar.
class WaveGenMod : public AutoMod
{
public:
    WaveGenMod();
    ~WaveGenMod() override;

    void calculateAngleDelta();
    void processAutomation(ModState::Ptr state) override; // audio thread
    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    juce::Component* getEditor() override; // owned by the caller; null until ui/ has set its maker

    // The frequency of one cycle in Hz: "Freq" itself, or its length in measures at the given tempo.
    double getCycleFrequency(const ModTransport& transport) const;

    MidiParam& getFreqParam() noexcept { return *freq; }
    MidiParam& getAmpParam() noexcept { return *amp; }
    MidiParam& getOffsetParam() noexcept { return *offset; }
    MidiParam& getPhaseParam() noexcept { return *phase; }
    MidiParam& getSkewParam() noexcept { return *skew; }
    WaveGenerator& getGenerator() noexcept { return *generator; }
    // The generator as its graph shares it, so that a view may outlive neither nor keep it alone.
    std::shared_ptr<WaveGenerator> getSharedGenerator() const noexcept { return generator; }

    static inline const juce::Identifier generatorChildId { "WaveGenProcessor" };

private:
    bool isMeasures() const { return freq->getUnits() == "meas"; }
    void applyAngleDelta(const ModTransport& transport);

    std::unique_ptr<MidiParam> freq, amp, offset, phase, skew;
    std::shared_ptr<WaveGenerator> generator;

    JUCE_DECLARE_NON_COPYABLE(WaveGenMod)
};
