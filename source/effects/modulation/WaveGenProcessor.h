#pragma once

#include "effects/modulation/ActiveBleps.h"
#include "framework/plugin/InternalPlugin.h"
#include "modulation/oscillators/WaveGenerator.h"

#include <atomic>
#include <memory>

class WaveGeneratorGraph;

// The LFO that the modulation effects embed: its audio output is its waveform, at a rate in measures of
// the host tempo, in hertz or as a note, with a hard-sync mode ("Tear") whose jumps are smoothed by
// band-limited step corrections. Never offered on its own: its owner prepares it, hands it the play head,
// runs it on its output buffer every block and saves it in its own scene.
class WaveGenProcessor : public InternalPlugin
{
public:
    enum ParamIndex
    {
        freqIndex = 0,
        ampIndex,
        warpIndex,
        phaseIndex,
        tearIndex,
        toneIndex,
        pitchOffsetIndex
    };

    static constexpr int typeNumber = 9;
    static constexpr int queueCapacity = 1024;
    static inline const juce::Identifier sceneChildId { "WaveGenProcessor" };

    WaveGenProcessor();
    ~WaveGenProcessor() override;

    const juce::String getName() const override { return "LFO"; }
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    juce::Component* createNativeUI() override { return nullptr; }
    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;

    // Audio thread: renders n samples into the output buffer.
    void buildWaveform(int numSamples);
    // Audio thread: the rate parameter as the increment smoother's target.
    void calculateAngleDelta();
    void syncToPlayCurrentPosition(const juce::AudioPlayHead::PositionInfo& position);

    // The step corrections (audio thread).
    void pushActiveBlep(float position, float stepHeight0, float stepHeight1, float slopeHeight0, float slopeHeight1,
                        float depth) noexcept;
    void applyActiveBleps(float* channel0, float* channel1, int numSamples) noexcept;

    // Message thread: band limiting of the generator's grids, with a refresh.
    void setBWLimited(bool on);
    // Message thread: a new graph of the shared generator, its axes on Freq and Amp, drawing the running
    // output from the output queue. The caller owns it; defined beside the views.
    WaveGeneratorGraph* getGraph();

    juce::AudioBuffer<float>& getOutputBuffer() noexcept { return outputBuffer; }
    std::shared_ptr<WaveGenerator> getGenerator() const { return generator; }
    LockFreeQueue::Ptr getOutputQueue() const { return outputQueue; }
    MidiParam& getParameter(ParamIndex index) { return *getMidiParam(index); }

    // Running state, for the owner's views and for tests.
    double getMasterPhase() const noexcept { return masterPhase; }
    double getSyncPhase() const noexcept { return syncPhase; }
    float getCurrentIncrement() const noexcept { return incrementSmoother.getCurrentValue(); }
    int getQueueStep() const noexcept { return queueStep; }
    const ActiveBleps& getActiveBleps() const noexcept { return activeBleps; }
    // A render with the corrections switched off: the hard-sync jumps are heard as they are.
    void setBlepsEnabled(bool on) noexcept { blepsEnabled = on; }

private:
    enum class RateUnits
    {
        measures,
        hertz,
        semitones,
        other
    };

    // The frequency in hertz that Freq asks for now; NaN when its value is not a number.
    double frequencyFromParameter(RateUnits units);
    RateUnits currentRateUnits() const;
    float incrementFor(double frequency) const noexcept;
    float readAmplitude() const noexcept;
    float effectiveSampleRate() const noexcept;
    void setAllTargetsAndSnap();

    std::shared_ptr<WaveGenerator> generator;
    juce::AudioBuffer<float> outputBuffer { 2, 1024 };
    // Double precision: a float phase gains a rounding bias of about 0.1 % per cycle at slow rates.
    double masterPhase = 0.0;
    double syncPhase = 0.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> incrementSmoother, offsetSmoother;
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, 2> amplitudeSmoothers;
    std::array<float, 2> lastOutput { 0.0f, 0.0f };
    ActiveBleps activeBleps;
    bool blepsEnabled = true;
    bool playing = false;
    LockFreeQueue::Ptr outputQueue;
    int queueStep = 32;
    std::atomic<bool> unitsNeedReset { false };

    JUCE_DECLARE_NON_COPYABLE(WaveGenProcessor)
};
