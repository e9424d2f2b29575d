/*
 * Turns four harmonic weights into one polynomial and runs stereo audio through it at the
 * oversampled rate. process decides whether there is work and whether the filters must be cleared,
 * then cuts the run into pieces. For each piece, fillCoefficients leaves one coefficient set or a
 * ramp of them in the members, and shapePiece applies it between up- and down-sampling. prepare
 * must not overlap process, because it replaces the oversampler and resizes the ramps that process
 * uses.
 */
#include "effects/distortion/HarmonicsShaper.h"

#include "dsp/NonFiniteSamples.h"

namespace
{
constexpr int numChannels = 2;
constexpr int oversamplingStages = 2; // four times the rate

// w2 2x^2 + w3 (4x^3 - 3x) + w4 (8x^4 - 8x^2) + w5 (16x^5 - 20x^3 + 5x) as c1 x + c2 x^2 + ... + c5 x^5.
std::array<float, 5> coefficientsOf(float w2, float w3, float w4, float w5) noexcept
{
    // Each entry gathers one power of x: w3 alone at 1 gives { -3, 0, 4, 0, 0 }, that is 4x^3 -
    // 3x, which is 1 at x = 1.
    return { 5.0f * w5 - 3.0f * w3, 2.0f * w2 - 8.0f * w4, 4.0f * w3 - 20.0f * w5, 8.0f * w4, 16.0f * w5 };
}

// Multiplies and adds only, so that the loop vectorises.
inline float polynomial(float x, float c1, float c2, float c3, float c4, float c5) noexcept
{
    return x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * c5))));
}

float weightAt(const HarmonicsShaper::Weight& w, int i) noexcept
{
    if (! w.active)
        return 0.0f;
    return w.perSample != nullptr ? w.perSample[i] : w.constant;
}
} // namespace

void HarmonicsShaper::prepare(int blockSize)
{
    preparedBlockSize = juce::jmax(1, blockSize);
    oversampler = std::make_unique<juce::dsp::Oversampling<float>>(
        (size_t) numChannels, (size_t) oversamplingStages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
        true, false);
    oversampler->initProcessing((size_t) preparedBlockSize);
    for (auto& ramp : coefficientRamps)
        ramp.assign((size_t) preparedBlockSize, 0.0f);
    wasIdle = true;
    resetRequested.store(false, std::memory_order_relaxed);
}

bool HarmonicsShaper::process(const float* const* in, float* const* out, int n, const Weights& weights) noexcept
{
    bool anyActive = false;
    for (const auto& w : weights)
        anyActive = anyActive || w.active;
    if (! anyActive || oversampler == nullptr || n <= 0)
    {
        wasIdle = true;
        return false;
    }

    // The exchange stands first so that a pending request is used up even when wasIdle alone would
    // clear the filters; otherwise it would survive and clear them again in the next block.
    if (resetRequested.exchange(false, std::memory_order_relaxed) || wasIdle)
        oversampler->reset();
    wasIdle = false;

    // With 512 prepared and n = 1200 the pieces are 512, 512 and 176 samples; the filters keep
    // their state from one piece to the next.
    for (int start = 0; start < n; start += preparedBlockSize)
        shapePiece(in, out, start, juce::jmin(preparedBlockSize, n - start), weights);
    for (int h = 0; h < numHarmonics; ++h)
        if (weights[(size_t) h].active)
            ++blocksShaped[(size_t) h];
    return true;
}

void HarmonicsShaper::fillCoefficients(const Weights& weights, int start, int n) noexcept
{
    // One moving weight is enough to need a full ramp, since coefficients mix weights: w3 and w5
    // both enter those of x and x^3.
    coefficientsMove = false;
    for (const auto& w : weights)
        coefficientsMove = coefficientsMove || (w.active && w.perSample != nullptr);
    if (! coefficientsMove)
    {
        constantCoefficients = coefficientsOf(weightAt(weights[0], 0), weightAt(weights[1], 0), weightAt(weights[2], 0),
                                              weightAt(weights[3], 0));
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        // The weights are indexed from the start of the whole run, the ramps from the start of the
        // piece, so the ramps need only the prepared size.
        const auto c = coefficientsOf(weightAt(weights[0], start + i), weightAt(weights[1], start + i),
                                      weightAt(weights[2], start + i), weightAt(weights[3], start + i));
        for (size_t k = 0; k < c.size(); ++k)
            coefficientRamps[k][(size_t) i] = c[k];
    }
}

void HarmonicsShaper::shapePiece(const float* const* in, float* const* out, int start, int n,
                                 const Weights& weights) noexcept
{
    fillCoefficients(weights, start, n);

    const float* inputs[numChannels] = { in[0] + start, in[1] + start };
    const juce::dsp::AudioBlock<const float> input(inputs, (size_t) numChannels, (size_t) n);
    auto up = oversampler->processSamplesUp(input);
    const auto factor = up.getNumSamples() / (size_t) n;
    for (size_t c = 0; c < up.getNumChannels(); ++c)
    {
        float* x = up.getChannelPointer(c);
        const size_t m = up.getNumSamples();
        if (! coefficientsMove)
        {
            const auto& k = constantCoefficients;
            for (size_t j = 0; j < m; ++j)
                x[j] = polynomial(x[j], k[0], k[1], k[2], k[3], k[4]);
            continue;
        }
        for (size_t j = 0; j < m; ++j)
        {
            // With a factor of 4, high-rate samples 0 to 3 use coefficient set 0 and samples 4 to
            // 7 use set 1.
            const size_t i = j / factor;
            x[j] = polynomial(x[j], coefficientRamps[0][i], coefficientRamps[1][i], coefficientRamps[2][i],
                              coefficientRamps[3][i], coefficientRamps[4][i]);
        }
    }

    float* outputs[numChannels] = { out[0] + start, out[1] + start };
    juce::dsp::AudioBlock<float> output(outputs, (size_t) numChannels, (size_t) n);
    oversampler->processSamplesDown(output);

    // Unclipped powers of a large sample overflow: the filters would ring on as NaN for ever, so they start
    // again from silence and the overflowed samples are dropped.
    juce::AudioBuffer<float> written(outputs, numChannels, n);
    if (zeroNonFinite(written, numChannels, 0, n))
        oversampler->reset();
}
