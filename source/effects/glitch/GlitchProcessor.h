#pragma once

#include "effects/dynamics/Swerlin.h"
#include "effects/glitch/ProbabilitySequencer.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/util/MultiReaderSnapshotExchange.h"
#include "modulation/sources/ADSRMod.h"

#include <atomic>

// "Glitch Machine": the input is recorded into a ring of two measures while the host plays; on sixteenth
// steps chosen by chance a slice of the recording (the same sixteenth of the measure not being written) is
// replayed "Repeats" times, backwards or pitched by chance, each pass "Decay" dB quieter, with fades at
// the slice edges, shaped by an envelope and filtered by an embedded filter whose cutoff a locked LFO of
// the glitch's own drives. The repeats are added over the dry signal.
//
// The ring follows the measure length, but is never allocated on the audio thread: preparation and a
// message-thread timer build a ring of the length the audio thread asks for and hand it over; a block
// takes it at its start. Until then the repeats read silence, as after the erase a tempo change causes.
class GlitchProcessor : public InternalPlugin
{
public:
    enum ParamIndex
    {
        enabledIndex = 0,
        dryIndex,
        wetIndex,
        lengthIndex,
        repeatsIndex,
        decayIndex,
        panIndex,
        reverseChanceIndex,
        pitchChanceIndex,
        pitchShiftIndex,
        pitchRampIndex,
        firstFilterIndex,
        filterEnabledIndex = firstFilterIndex + SwerlinProcessor::enabledIndex,
        filterFreqIndex = firstFilterIndex + SwerlinProcessor::freqIndex,
        filterLfoFreqIndex = firstFilterIndex + SwerlinProcessor::lfoFreqIndex,
        filterLfoAmpIndex,
        filterLfoSkewIndex,
        filterLfoPhaseIndex,
        adsrAttackIndex,
        adsrDecayIndex,
        adsrSustainIndex,
        adsrReleaseIndex,
        numParams
    };

    static constexpr int typeNumber = 11;
    static constexpr int filterBandPass = 3;
    // A bar of 20 beats at a very slow host tempo would ask for minutes of ring: one measure is held to this.
    static constexpr double longestMeasureSeconds = 64.0;

    GlitchProcessor();
    ~GlitchProcessor() override;

    const juce::String getName() const override { return "Glitch Machine"; }
    void releaseResources() override {}
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    bool isLoading() override;
    double getTailLengthSeconds() const override;
    juce::Component* createNativeUI() override; // ui/effects/repeat/GlitchMachineUI.cpp
    juce::AudioProcessorEditor* createEditor() override;
    void loadScene(juce::ValueTree tree) override; // load/save thread
    void saveScene(juce::ValueTree tree) override;

    // The step decision at the current write position and, when the step fires, the choice of the slice.
    void checkBoundaryTrigger(); // audio thread
    // The read position as a fraction of a measure, for the editor.
    float getPlayPosPercent() const;

    ProbabilitySequencer& getSequencer() noexcept { return sequencer; }
    SwerlinProcessor& getFilter() noexcept { return filter; }
    ADSRMod& getEnvelope() noexcept { return envelope; }
    juce::Random& getChanceSource() noexcept { return chance; }
    AudioNode& getDryNode() noexcept { return dryNode; }
    AudioNode& getWetNode() noexcept { return wetNode; }
    AutoMod::Ptr getLfo();

    // Read by tests and the editor; written by the audio thread.
    int getRepeatStart() const noexcept { return repeatStart.load(std::memory_order_relaxed); }
    int getRepeatEnd() const noexcept { return repeatEnd.load(std::memory_order_relaxed); }
    int getRepeatCount() const noexcept { return repeatCount.load(std::memory_order_relaxed); }
    int getRingLength() const noexcept { return ringLength.load(std::memory_order_relaxed); }
    // Whether the ring the blocks record into has the length the measure asks for.
    bool isRingReady() const noexcept { return ringReady.load(std::memory_order_relaxed); }
    float getSpeed() const noexcept { return speed; }
    // The measure length the blocks count in, in samples of this object's rate.
    float getMeasureLength() const noexcept { return measure.load(std::memory_order_relaxed); }

    // The ring the blocks record into, for the editor: held for it until its next call, so a ring handed
    // over meanwhile is not freed under it. Message thread only; null before the first preparation.
    const juce::AudioBuffer<float>* acquireRingForView() noexcept;

    // Builds the ring the audio thread asked for, when it differs from the one handed over, and frees the
    // rings the audio thread has let go of (message thread; the timer calls it, a test may too).
    void serviceRingRequest();

private:
    struct Ring
    {
        explicit Ring(int length) : buffer(2, length) { buffer.clear(); }
        juce::AudioBuffer<float> buffer;
    };

    struct RingTimer : juce::Timer
    {
        explicit RingTimer(GlitchProcessor& o) : owner(o) {}
        void timerCallback() override { owner.serviceRingRequest(); }
        GlitchProcessor& owner;
    };

    void publishRing(int length);
    int measureLength(double rate) const; // samples of one measure at the rate, within the longest measure
    Ring* takeRing(int wantedLength);     // audio thread
    void record(const juce::AudioBuffer<float>& buffer, Ring* ring, int n); // audio thread
    void renderRepeats(Ring* ring, int n);                                  // audio thread
    void reimposeDefinitions();

    std::atomic<int> repeatStart { 0 }, repeatEnd { 0 }, repeatCount { 0 };
    SwerlinProcessor filter;
    ADSRMod envelope;
    juce::Random chance;
    AudioNode dryNode { "" };
    ProbabilitySequencer sequencer;
    juce::AudioBuffer<float> workBuffer { 2, 0 };
    int writePosition = 0;
    AudioNode wetNode { "" };
    std::atomic<double> readPosition { 0.0 };
    int lastStep = 0;
    float speed = 1.0f, targetSpeed = 1.0f;
    // The measure length the block counts in (samples at this object's rate) and the ring length it wants.
    std::atomic<float> measure { 44100.0f };
    std::atomic<int> ringLength { 0 };
    std::atomic<bool> ringReady { false };

    MultiReaderSnapshotExchange<Ring, 2> rings; // the audio thread is reader 0, the editor reader 1
    juce::CriticalSection ringWriterLock;       // serialises preparation and the timer as writers; never audio
    std::atomic<int> requestedRingLength { 0 };
    juce::MidiBuffer filterMidi;
    RingTimer ringTimer { *this };

    JUCE_DECLARE_NON_COPYABLE(GlitchProcessor)
};
