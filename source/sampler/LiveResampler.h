#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Stereo variable-speed reader: given a source, a start position and one speed per output sample (negative
// reads backwards), it adds the resampled signal into a destination, through a first-order Butterworth
// anti-alias low-pass whose cutoff follows the speed (before interpolation above speed 1, after it below).
//
// Also here: whole-buffer converters (linear, Lagrange, windowed-sinc) for worker threads, a circular-buffer
// reader that mutes at jumps, and two RIAA-style shelving chains (off unless setRiaaEnabled(true)).
// Buffers have at most two channels; a source has at least as many channels as its destination.
class LiveResampler
{
public:
    LiveResampler();
    ~LiveResampler();

    // Prepare time: tunes the shelving chains for the rate and resets every filter.
    void prepareToPlay(int sampleRate);

    //==============================================================================================
    // Audio thread: no allocation, no locks.

    // Retunes the anti-alias filter for a speed (ignored when the speed is the one already designed for).
    void refreshCoefficients(float speed);
    void resetFilters();

    // Adds one output sample per speed into destination; returns startPosition plus the sum of the speeds,
    // not wrapped. The last argument is kept for callers and has no effect.
    float resample_Using_Freq_Array(const juce::AudioBuffer<float>* source, juce::AudioBuffer<float>& destination,
                                    const juce::Array<float>& speeds, float startPosition, float reserved = 0.0f);
    // The same read with positions in double precision, for sources long enough that a float position
    // would move in steps of a sample or more; takes numSpeeds speeds and returns the end position.
    double resample_Using_Freq_Array(const juce::AudioBuffer<float>* source, juce::AudioBuffer<float>& destination,
                                     const float* speeds, int numSpeeds, double startPosition);

    // Reads a circular buffer, writing into destination; a speed above 64 is a jump: the output mutes and
    // fades back in over 1000 samples, and the output index is noted in getJumpMarkers().
    void resampleFromCircularBuffer(const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                    const float* speeds, float startPosition, int numSamples);
    const juce::Array<float>& getJumpMarkers() const noexcept { return jumpMarkers; }

    void apply_RIAA_Recording(juce::AudioBuffer<float>& buffer, int startSample);
    void apply_RIAA_Playback(juce::AudioBuffer<float>& buffer, int startSample);
    void setRiaaEnabled(bool shouldApply) noexcept { riaaEnabled = shouldApply; }

    float getDesignedSpeed() const noexcept { return speed; }
    void setAntiAliasing(bool shouldFilter) noexcept { antiAlias = shouldFilter; }

    //==============================================================================================
    // Worker threads: whole buffers, stopping at once when the running thread is asked to exit. Above
    // speed 1 the source is low-passed in place first.

    void resampleBufferNewPlaySpeed(juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination);
    void resampleUsingLagrange(juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                               std::atomic<float>* progress = nullptr);
    void resampleUsingWindowedSinc(juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination);

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    static constexpr int numStages = 3;
    static constexpr int maxJumpMarkers = 4096;

    void feedPair(const juce::AudioBuffer<float>& source, int index, int channels) noexcept;
    int walkTo(const juce::AudioBuffer<float>& source, int k, int target, bool forward, int channels) noexcept;
    void applyShelvingChain(Filter (&chain)[numStages][2], juce::AudioBuffer<float>& buffer, int startSample);
    bool prepareWholeBufferConversion(juce::AudioBuffer<float>& source, float ratio);
    void filterInPlace(juce::AudioBuffer<float>& buffer);

    template <typename Interpolator>
    void runInterpolator(juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, int blockSize,
                         std::atomic<float>* progress);

    float weight = 0.0f;
    float speed = 1.0f;
    float sampleRate = 0.0f;
    float gain = 0.0f;
    juce::Array<float> jumpMarkers;
    bool antiAlias = true;
    float previous[2] {}, current[2] {};
    bool riaaEnabled = false;

    // First-order low-pass in the framework filter's transposed direct form, inline on the per-sample path.
    struct FirstOrderLowpass
    {
        forcedinline float process(float x) noexcept
        {
            const float y = b0 * x + state;
            state = b1 * x - a1 * y;
            return y;
        }
        void reset() noexcept { state = 0.0f; }

        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f, state = 0.0f;
    };

    FirstOrderLowpass antiAliasFilters[2];
    Filter lowShelf[numStages][2];
    Filter highShelf[numStages][2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LiveResampler)
};
