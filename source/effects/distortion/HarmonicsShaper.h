#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The overdrive's harmonics: the weighted sum of the Chebyshev-type polynomials of orders 2 to 5
// (ChebyshevWaveShaper::shape), computed at four times the block's rate through one oversampler. Its
// filters are linear, so down-sampling the weighted sum of the shaped signals is down-sampling each one
// alone and weighting the results: the sum is shaped at the high rate as one polynomial of degree 5 and
// filtered once, whatever the number of harmonics. A weight that moves takes effect sample by sample at the
// high rate (each input sample's weight held over its four high-rate samples), that is ahead of the
// down-sampling filter rather than behind it. The input is not clipped; the latency of the filters (a
// fraction of a sample more than a whole number) is neither reported nor compensated.
//
// Threads: prepare on the preparing thread, process on the audio thread; requestReset on any thread,
// never waiting.
class HarmonicsShaper
{
public:
    static constexpr int numHarmonics = 4; // orders 2, 3, 4 and 5

    // One harmonic's weight in a block: constant, or one value per sample; a harmonic that is not active
    // costs nothing and adds nothing.
    struct Weight
    {
        bool active = false;
        float constant = 0.0f;
        const float* perSample = nullptr; // when not null, n values that replace the constant
    };
    using Weights = std::array<Weight, numHarmonics>;

    // Builds the oversampler for blocks of up to blockSize samples, from cleared filters.
    void prepare(int blockSize);

    // Audio thread: the two channels of out become the weighted harmonics of the two channels of in, for n
    // samples (a longer run is taken in pieces of the prepared size). With no harmonic active, or before
    // prepare, nothing is written and false is returned. The filters start from silence after a pause in
    // which no harmonic was active, so no stale tail of earlier input comes back.
    bool process(const float* const* in, float* const* out, int n, const Weights& weights) noexcept;

    // The next processed block starts from cleared filters (after a non-finite sample reached the owner).
    void requestReset() noexcept { resetRequested.store(true, std::memory_order_relaxed); }

    // The blocks in which a harmonic took part since construction (audio thread; read by tests).
    int getBlocksShaped(int harmonic) const noexcept { return blocksShaped[(size_t) harmonic]; }

private:
    void shapePiece(const float* const* in, float* const* out, int start, int n, const Weights& weights) noexcept;
    void fillCoefficients(const Weights& weights, int start, int n) noexcept;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int preparedBlockSize = 0;
    bool wasIdle = true;
    std::atomic<bool> resetRequested { false };
    std::array<int, numHarmonics> blocksShaped {};
    // The polynomial's coefficients of x^1 .. x^5, one set per input sample of a piece whose weights move.
    std::array<std::vector<float>, 5> coefficientRamps;
    std::array<float, 5> constantCoefficients {};
    bool coefficientsMove = false;
};
