#pragma once

#include "modulation/oscillators/UnifiedOscillator.h"
#include "modulation/oscillators/WaveMath.h"
#include "modulation/oscillators/WavetableManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>

// One periodic band-limited wave: shape, skew, overtone depth, tone offset, phase, level and pan. Values
// are read from the wavetable manager's grids at any phase (analytic shapes until a grid is ready);
// audio blocks are rendered through the owned unison oscillator. Every change of shape or depth is
// announced as a change message.
class WaveGenerator : public juce::ChangeBroadcaster
{
public:
    // Wave types; each has its grid "ALG_<type>".
    enum WaveType
    {
        sine = 0,
        fallingSaw = 1,
        risingSaw = 2,
        triangle = 3,
        square = 4,
        noise = 5,
        currentType = -1 // renderSnapshot: the generator's own type
    };

    // A linear ramp with juce::SmoothedValue's rules, whose fields the owners inspect and set directly.
    struct LinearSmoother
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int countdown = 0, rampLength = 0;

        void setTarget(float newTarget) noexcept;
        void snapToTarget() noexcept
        {
            current = target;
            countdown = 0;
        }
        float getNext() noexcept;
    };

    WaveGenerator();
    ~WaveGenerator() override;

    //==============================================================================
    // Settings (message thread; plain fields the audio thread reads)

    void prepareToPlay(float sampleRate);
    void setCurrentFreq(float angleDelta);
    void setBlepOvertoneDepth(float depth);
    // The depth alone, without a refresh or a change message: for the audio thread.
    void storeBlepOvertoneDepth(float depth) noexcept { blepOvertoneDepth.store(depth, std::memory_order_relaxed); }
    void triggerRefresh();
    void clear();

    void setWaveType(int type) noexcept { waveType = type; }
    int getWaveType() const noexcept { return waveType; }
    void setSkew(float newSkew) noexcept { skew = juce::jlimit(-1.0f, 1.0f, newSkew); }
    float getSkew() const noexcept { return skew; }
    float getBlepOvertoneDepth() const noexcept { return blepOvertoneDepth.load(std::memory_order_relaxed); }
    void setToneOffset(float semitones) noexcept;
    float getToneOffset() const noexcept { return toneOffset; }
    float getToneRatio() const noexcept { return toneRatio; }
    void setVolume(float v) noexcept { volume = v; }
    float getVolume() const noexcept { return volume; }
    void setPan(float p) noexcept { pan = p; }
    float getPan() const noexcept { return pan; }
    bool isMute() const noexcept { return volume == 0.0f; }
    bool isHardSync() const noexcept { return hardSync; }
    void setHardSync(bool on) noexcept { hardSync = on; }
    bool isStereo() const noexcept { return stereo; }
    void setStereo(bool on) noexcept { stereo = on; }
    void setBandLimited(bool on) noexcept { bandLimited = on; }
    bool isBandLimited() const noexcept { return bandLimited; }
    float getWaveLengthSamples() const noexcept { return WaveMath::twoPi / angleDelta; }
    float getEffectiveDelta() const noexcept { return effectiveDelta.load(std::memory_order_relaxed); }
    float getSampleRate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return prepared; }

    LinearSmoother& getPhaseSmoother() noexcept { return phaseSmoother; }
    LinearSmoother& getFrequencyMultiplier() noexcept { return frequencyMultiplier; }

    // The phase of the last value produced for display: written by the audio thread, read by the graphs.
    std::atomic<float> displayPhase { 0.0f };

    void loadScene(juce::ValueTree scene);
    void saveScene(juce::ValueTree scene) const;

    //==============================================================================
    // Table reads (any thread) and rendering

    std::shared_ptr<WavetableGrid> getGridForCurrentWaveType();
    // The manager's grid of the current wave type, looked up by name under the manager's read lock: for a
    // view, which takes it once for all the points of a frame. Null without a manager.
    std::shared_ptr<WavetableGrid> findGrid() const;
    float getValueAt(float phase, float pitchRatio);
    float getValueAt(const WavetableGrid* grid, float phase, float pitchRatio) const;
    // getValueAt(grid, phase, 1) for each of n phases in 0 .. 2 pi, in place, with the per-read choices made
    // once for the run.
    void getValuesAt(const WavetableGrid* grid, float* phasesToValues, int n) const noexcept;
    float skewAngle(float x) const noexcept;

    // A picture of one and a half cycles for icons and graphs (message thread: may resize the buffer).
    void renderSnapshot(juce::AudioBuffer<float>& buffer, int numSamples, int type = currentType);

    // Audio thread: renders through the unison oscillator.
    void prepareVoices(int maxBlockSize, int maxVoices);
    void getNextBlock(juce::AudioBuffer<float>& buffer, const UnisonRenderContext& context);

    static const juce::Identifier waveTypeId, volumeId, panId, skewId, blepOvertoneDepthId, phaseAngleTargetId,
        stereoId, hardSyncId, toneOffsetId;

private:
    float analyticValue(float phase) const noexcept;
    void fetchGridIfTypeChanged();

    std::shared_ptr<WavetableManager> manager;
    std::unique_ptr<UnifiedOscillator> oscillator;
    std::vector<UnisonOscillatorState> voiceStates;
    std::shared_ptr<WavetableGrid> grid;
    int gridType = -1;

    std::atomic<float> blepOvertoneDepth { 50.0f }; // read by the graphs while the audio thread writes it
    float skew = 0.0f;
    float toneOffset = 0.0f;
    int waveType = sine;
    std::atomic<float> angleDelta { 0.0f }; // read by the graphs while the audio thread writes it
    float toneRatio = 1.0f;
    LinearSmoother frequencyMultiplier { 1.0f, 1.0f, 0.0f, 0, 2205 };
    bool bandLimited = true;
    std::atomic<float> effectiveDelta { 0.1f }; // read by the graphs while the audio thread writes it
    float sampleRate = 44100.0f;
    float volume = 1.0f;
    float pan = 0.5f;
    LinearSmoother phaseSmoother { 0.0f, 0.0f, 0.0f, 0, 2205 };
    bool stereo = false;
    bool hardSync = true;
    bool prepared = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(WaveGenerator)
    JUCE_DECLARE_NON_COPYABLE(WaveGenerator)
};
