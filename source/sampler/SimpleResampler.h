#pragma once

#include <juce_dsp/juce_dsp.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTOREL_PACKED_READS 1
#else
#define VANTOREL_PACKED_READS 0
#endif

// Reads one channel of a sample array at a variable, possibly negative speed (source samples per output
// sample), one output per speed, by linear interpolation between two neighbouring source samples. An
// anti-alias low-pass (two state-variable stages in series) follows the speed: above speed 1 it runs over
// every source sample before interpolation, otherwise over every output sample after it.
//
// The reader keeps no position: the caller passes the start position on every call and adds the returned
// distance to its own. The filter stages are prepared at a nominal 48000 Hz and tuned as a fraction of it,
// so their cutoff is the same fraction of whatever rate the audio runs at.
//
// One resampler serves one channel on one thread; nothing here locks. The anti-alias stages are the
// low-pass of juce::dsp::StateVariableTPTFilter at its default resonance.
class SimpleResampler
{
public:
    static constexpr double nominalRate = 48000.0;

    SimpleResampler();
    ~SimpleResampler();

    //==============================================================================================
    // Real-time safe (no allocation): the audio thread, or a loader thread with resamplers of its own.

    // Clears the neighbour pair and every filter state to `value`; the designed speed stays.
    void reset(float value);

    // Writes speeds.size() samples to dest; returns the sum of the speeds. With `loop` the source is
    // circular; without it, reads past either end hold the end sample.
    double resample(float* dest, const float* source, int sourceLength, float startPosition,
                    const juce::Array<float>& speeds, bool loop);
    double resample(float* dest, const float* source, int sourceLength, float startPosition, const float* speeds,
                    int numSpeeds, bool loop);
    // A double start, for long sources and long circular lines: a float keeps only 1/32 sample at 384000
    // samples and half a sample from 2^23 on, so a caller that carries its position in double starts each
    // block on the exact fraction.
    double resample(float* dest, const float* source, int sourceLength, double startPosition, const float* speeds,
                    int numSpeeds, bool loop);

    // Two channels of one line read at the same positions and speeds (a stereo delay line), side by side: the
    // positions, the tuning and the walk are worked out once, and the two filter chains, which are
    // independent, overlap. Bit for bit what resample() on each reader would write. Readers that do not stand
    // in the same place (tuning, walk or direction differ, as they never do for two readers given the same
    // reads since their last reset) are read one after the other.
    static double resamplePair(SimpleResampler& left, SimpleResampler& right, float* leftDest, float* rightDest,
                               const float* leftSource, const float* rightSource, int sourceLength,
                               double startPosition, const float* speeds, int numSpeeds, bool loop);

    // The same with one step for all outputs; returns numOutput x step.
    double resampleConstantRate(float* dest, const float* source, int sourceLength, float startPosition, int numOutput,
                                float step, bool loop);
    // A double start and step, for a conversion that goes on chunk after chunk through a long source.
    double resampleConstantRate(float* dest, const float* source, int sourceLength, double startPosition, int numOutput,
                                double step, bool loop);

    // Retunes the anti-alias stages for a speed; ignores moves smaller than min(5 % of the mean speed, 0.01).
    void refreshCoefficients(float speed);

    // Walks the anti-alias stages through the source up to `target`, one source sample at a time.
    void preFilterUntil(int target, const float* source, int sourceLength, bool forward, bool loop);

    float filterSample(float x);

    // The last source index that passed through the anti-alias stages. A player that jumps calls reset(0)
    // and then sets it to the whole start position, so that the next walk starts there.
    int getFilteredUntil() const noexcept { return filteredUntil; }
    void setFilteredUntil(int index) noexcept { filteredUntil = index; }

    double getLastSpeed() const noexcept { return lastSpeed; }
    float getCutoffHz() const noexcept { return cutoffHz; } // at the nominal rate
    void setAntiAliasing(bool shouldFilter) noexcept { antiAlias = shouldFilter; }

    // Off, the stages run only where the speed calls for them, before interpolation above speed 1: at or
    // below it the linear read is written as it stands. Between the two paths the output crossfades over
    // pathCrossfadeLength outputs, so that neither a rise above speed 1 nor the fall back clicks.
    void setFilterBelowSpeedOne(bool shouldFilter) noexcept { filterBelowSpeedOne = shouldFilter; }
    static constexpr int pathCrossfadeLength = 64;

    // Several reads, each at one constant speed, rendered together: their filter chains are independent, so
    // running them sample by sample side by side lets the processor overlap what one chain would wait for.
    // Only reads on the interpolating path qualify (anti-aliasing off, or |speed| at most just above 1):
    // there a read needs nothing of its reader but the anti-alias stages' tuning and state.
    struct ConstantSpeedRead;
    static constexpr int maxParallelReads = 16;
    bool readsWithoutPreFilter(float speed) const noexcept;
    // Whether a read at this speed, taken now, would be the bare linear read with no filter stage at all.
    bool readsBare(float speed) const noexcept;
    // This reader's stages as they stand, for a read that starts where the reader would start its next one.
    ConstantSpeedRead takeRead(const float* source, double startPosition, float speed) const noexcept;
    // Writes numOutput samples of each read to its destination: bit for bit what resample() on the reader
    // each was taken from would have written, with that speed for every output and no looping.
    // What a read at this speed leaves of the reader's tuning, for a reader whose read was taken away.
    void retuneAsReadAt(float speed) noexcept;
    static void renderReads(ConstantSpeedRead* reads, int numReads, int sourceLength, float* const* dests,
                            int numOutput) noexcept;

    //==============================================================================================
    // Not real-time safe (designs and allocates): message or worker threads only.

    // Resamples a whole periodic array to output.size() values with a windowed-sinc interpolator and an
    // elliptic low-pass; returns the output length.
    double resampleBuffer(juce::Array<float>& output, const juce::Array<float>& input);

private:
    struct Neighbours
    {
        int indexA = 0, indexB = 0;
    };

    static Neighbours neighboursOf(double position, int sourceLength, bool loop) noexcept;

    template <typename SpeedAt>
    double process(float* dest, const float* source, int sourceLength, double startPosition, int numOutput, bool loop,
                   SpeedAt speedAt);
    template <int N, typename SpeedAt>
    static double process(SimpleResampler* const* readers, float* const* dests, const float* const* sources,
                          int sourceLength, double startPosition, int numOutput, bool loop, SpeedAt speedAt);
    bool standsWith(const SimpleResampler& other) const noexcept;
    void followPlaceOf(const SimpleResampler& other) noexcept;
    void designElliptic();

    double lastSpeed = 0.0;
    int filteredUntil = 0;
    bool forwardFlag = true;
    bool lastWasDownsampling = false;
    bool pairFiltered = false; // the pair holds pre-filtered values that the next block may continue from

    juce::Array<float> workIn, workOut;
    bool antiAlias = true;
    bool filterBelowSpeedOne = true;
    // Outputs left in the crossfade between the linear read and the filtered one, when filterBelowSpeedOne
    // is off: towards the filtered read while down-sampling, towards the linear read otherwise.
    int crossfadeLeft = 0;

    // The pair as the last walk or seed left it: "previous" was read before "current".
    int previousIndex = 0, currentIndex = 0;
    float previousValue = 0.0f, currentValue = 0.0f;

    // The low-pass of juce::dsp::StateVariableTPTFilter (same coefficients, same arithmetic, so the same
    // output), kept inline with its state in registers: the per-sample path runs it up to three times.
    struct LowpassStage
    {
        void setCutoff(float cutoffHz) noexcept;

        forcedinline float process(float x, float& s1, float& s2) const noexcept
        {
            const float yHP = h * (x - s1 * (g + R2) - s2);
            const float yBP = yHP * g + s1;
            s1 = yHP * g + yBP;
            const float yLP = yBP * g + s2;
            s2 = yBP * g + yLP;
            return yLP;
        }

        float g = 0.0f, R2 = 0.0f, h = 0.0f;
    };

    struct StageStates
    {
        float one1 = 0.0f, one2 = 0.0f, two1 = 0.0f, two2 = 0.0f;
    };

    forcedinline float filterWith(StageStates& s, float x) const noexcept
    {
        return antiAlias ? stageTwo.process(stageOne.process(x, s.one1, s.one2), s.two1, s.two2) : x;
    }

    // Walks every reader's stages (states s, pair values previous and current) through its source together.
    template <int N>
    void walk(int target, const float* const* sources, int sourceLength, bool forward, bool loop, StageStates* s,
              float* previous, float* current) noexcept;

    static void renderPacked(ConstantSpeedRead* reads, int numReads, int sourceLength, float* const* dests,
                             int numOutput) noexcept;
    static bool movesTuning(double lastSpeed, float speed) noexcept;
    static void retune(double& lastSpeed, float& cutoffHz, LowpassStage& one, LowpassStage& two, float speed) noexcept;

    float cutoffHz = 0.0f;
    juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>> ellipticCoefficients;
    juce::OwnedArray<juce::dsp::IIR::Filter<float>> ellipticFilters;
    LowpassStage stageOne, stageTwo;
    StageStates states;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SimpleResampler)

public:
    struct ConstantSpeedRead
    {
        const float* source = nullptr;
        double position = 0.0, speed = 0.0;
        LowpassStage stageOne, stageTwo;
        StageStates states;
        double lastSpeed = 0.0;
        float cutoffHz = 0.0f;
        bool antiAlias = true;
    };
};
