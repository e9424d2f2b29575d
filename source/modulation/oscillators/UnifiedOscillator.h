#pragma once

#include "modulation/oscillators/SyncCorrector.h"
#include "modulation/oscillators/WavetableGrid.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Settings of one unison voice, supplied by the caller.
struct UnisonVoiceParams
{
    float detune = 1.0f; // frequency ratio to the base frequency
    float pan = 0.0f;    // -1..1, scaled by the context's pan amount
    float gain = 1.0f;
    float phaseDegrees = 0.0f; // 0: spread automatically by voice index
};

// Running state of one voice, kept by the owner between blocks.
struct UnisonOscillatorState
{
    static constexpr uint64_t coldStartPhase = ~(uint64_t) 0;

    double basePhase = 0.0;         // table cycles added at a cold start
    double detuneAccumulator = 0.0; // table samples, 0..N
    float drift = 0.0f;             // radians per sample
    bool longKernel = false;        // the step kernel would outlast the sync period: no corrections
    float fadePosition = 1.0f, fadeStep = 0.0f;
    uint64_t phase = coldStartPhase; // 32.32 fixed-point table position
    double masterPhase = 0.0;        // table samples
    float preSyncValue = 0.0f, preSyncSlope = 0.0f;
    double startPhase = 0.0; // table cycles
    float lastOutput = 0.0f; // feedback source
    float feedbackFilter = 0.0f;
};

// Everything one block needs; buffers are optional per-sample overrides of the scalar fields.
struct UnisonRenderContext
{
    int voiceCount = 1;
    double restart = 1.0;     // 0 cold-starts every voice at this block
    double masterPhase = 0.0; // table samples, used by cold starts
    double increment = 0.0;   // base phase increment, table samples per output sample
    const UnisonVoiceParams* voices = nullptr;
    UnisonOscillatorState* states = nullptr;
    const float* morphBuffer = nullptr;
    const float* gainBuffer = nullptr; // voices after the first
    const float* panBuffer = nullptr;
    const float* phaseModBuffer = nullptr;
    float phaseModAmount = 0.0f; // table samples
    float levelOffset = 0.0f;
    float syncRatio = 1.0f; // hard sync above 1.001
    bool stepCorrection = true;
    float overtoneLevel = 0.0f;
    float morph = 0.5f;
    float panAmount = 1.0f;
    float coherence = 0.0f;
    float driftAmount = 0.0f;
    float feedbackAmount = 0.0f; // 1/1200 of the table length
    float feedbackDrive = 0.0f;
    float feedbackSmoothing = 1.0f; // one-pole coefficient, used below 1
    float incrementFloat = 0.0f;
};

// Renders unison voices from a wavetable grid: row morphing, a band-limit level chosen from the pitch,
// phase modulation with self-feedback, and hard sync to a master phase whose jumps are corrected with
// band-limited step and ramp kernels.
class UnifiedOscillator
{
public:
    static constexpr int maxRowLength = 4096;
    static constexpr int maxSyncEvents = 64;

    UnifiedOscillator();

    //==============================================================================
    // Set-up, off the audio thread

    // Sizes the block buffers and gives each of up to maxVoices voices a blended row of its own.
    void prepare(int maxBlockSize, int maxVoices);

    //==============================================================================
    // The rendering thread

    // Call from the thread that renders; the grid stays alive while this object holds it.
    void setGrid(std::shared_ptr<WavetableGrid> newGrid);

    // Adds the voices into channel 0 and channel 1 (channel 0 again for a one-channel buffer).
    void getNextBlock(juce::AudioBuffer<float>& buffer, const UnisonRenderContext& context);

    int getNumSyncEventsLastBlock() const noexcept { return numEvents; }
    int getNumActiveCorrections() const noexcept { return corrector.getNumActive(); }

private:
    struct BlendedRow
    {
        std::vector<float> samples = std::vector<float>(maxRowLength);
        float rowPosition = -1.0f, level = -1.0f;
    };

    // One master wrap of the block, with the jump and the slope change it makes in each channel, summed
    // over the voices that reset at it.
    struct SyncEvent
    {
        double time = 0.0;
        float level = 0.0f;
        float increment = 0.0f;
        float step[2] {}, slopeChange[2] {};
    };

    struct VoiceSetup;

    void coldInitVoice(int voiceIndex, const UnisonVoiceParams& params, UnisonOscillatorState& state,
                       const UnisonRenderContext& context, bool hardSync);
    void ensureBlendedRow(BlendedRow& row, float rowPosition, float level);
    void renderSegment(const VoiceSetup& voice, UnisonOscillatorState& state, int start, int end);
    void renderVoice(const VoiceSetup& voice, UnisonOscillatorState& state, int numSamples);
    void addSyncEvent(const VoiceSetup& voice, double time, double oldPosition, double newPosition, int sample);
    void mixVoiceToBuffer(const UnisonVoiceParams& params, const UnisonRenderContext& context, int numSamples);

    std::shared_ptr<WavetableGrid> grid;
    int rowLength = 0, rowsPerLevel = 0;
    uint32_t mask = 0;
    const float* gridData = nullptr;

    juce::AudioBuffer<float> voiceBuffer, mixBuffer;
    std::vector<BlendedRow> blendedRows;
    std::array<SyncEvent, maxSyncEvents> events;
    int numEvents = 0;
    SyncCorrector corrector;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE(UnifiedOscillator)
};
