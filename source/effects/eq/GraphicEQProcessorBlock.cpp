// The audio side of the graphic equaliser: the bank hand-over, the band filters and the gain ramps.
#include "effects/eq/GraphicEQProcessor.h"

#include "framework/util/BlockPieces.h"

#include <cmath>

namespace
{
using Biquad = GraphicEQProcessor::Biquad;
using BiquadState = GraphicEQProcessor::BiquadState;

// What a band without one of its two filters runs in its place (never read by the loops).
const Biquad passThrough {};

// One sample through a transposed direct form II section, as JUCE's IIR filter computes it.
inline float tick(const Biquad& c, float& s1, float& s2, float x) noexcept
{
    const float y = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    return y;
}

// Subnormal states are flushed after each block as JUCE's filter does; a non-finite one (a NaN or Inf
// that reached the input) starts the section again from silence instead of ringing on as NaN forever.
inline void settle(BiquadState& s) noexcept
{
    if (! std::isfinite(s.s1) || ! std::isfinite(s.s2))
        s = {};
    juce::dsp::util::snapToZero(s.s1);
    juce::dsp::util::snapToZero(s.s2);
}

// One band: the input of each of the block's channels through the band's low-pass and high-pass (whichever
// it has), added to sum under a gain moving linearly from g0 by step per sample. Both channels run in the
// same loop: their recursions are independent, so the processor overlaps them.
template <int channels, bool hasLowPass, bool hasHighPass>
void addBand(const float* const* in, float* const* sum, int n, const Biquad& lp, BiquadState* lpState, const Biquad& hp,
             BiquadState* hpState, float g0, float step) noexcept
{
    float l1[channels], l2[channels], h1[channels], h2[channels];
    for (int c = 0; c < channels; ++c)
    {
        l1[c] = lpState[c].s1;
        l2[c] = lpState[c].s2;
        h1[c] = hpState[c].s1;
        h2[c] = hpState[c].s2;
    }
    for (int i = 0; i < n; ++i)
    {
        const float g = g0 + (float) i * step;
        for (int c = 0; c < channels; ++c)
        {
            float v = in[c][i];
            if constexpr (hasLowPass)
                v = tick(lp, l1[c], l2[c], v);
            if constexpr (hasHighPass)
                v = tick(hp, h1[c], h2[c], v);
            sum[c][i] += g * v;
        }
    }
    for (int c = 0; c < channels; ++c)
    {
        if constexpr (hasLowPass)
        {
            lpState[c] = { l1[c], l2[c] };
            settle(lpState[c]);
        }
        if constexpr (hasHighPass)
        {
            hpState[c] = { h1[c], h2[c] };
            settle(hpState[c]);
        }
    }
}

template <int channels>
void addBand(bool hasLowPass, bool hasHighPass, const float* const* in, float* const* sum, int n, const Biquad& lp,
             BiquadState* lpState, const Biquad& hp, BiquadState* hpState, float g0, float step) noexcept
{
    if (hasLowPass && hasHighPass)
        addBand<channels, true, true>(in, sum, n, lp, lpState, hp, hpState, g0, step);
    else if (hasLowPass)
        addBand<channels, true, false>(in, sum, n, lp, lpState, hp, hpState, g0, step);
    else if (hasHighPass)
        addBand<channels, false, true>(in, sum, n, lp, lpState, hp, hpState, g0, step);
    else
        addBand<channels, false, false>(in, sum, n, lp, lpState, hp, hpState, g0, step);
}
} // namespace

int GraphicEQProcessor::acquireBank() noexcept
{
    // Announce the bank, then check that it is still the published one: a writer that chose its bank before
    // the announcement may be filling the other one, never this one once the check holds.
    for (;;)
    {
        const int b = publishedBank.load();
        bankInUse.store(b);
        if (publishedBank.load() == b)
            return b;
    }
}

void GraphicEQProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The pipeline hands over at most the prepared size; a direct caller with a longer block is served in
    // pieces, so the work buffers never grow here.
    const int total = buffer.getNumSamples();
    if (preparedBlockSize <= 0 || total <= 0)
        return;
    forEachPiece(buffer, preparedBlockSize, [this](juce::AudioBuffer<float>& piece, int) { processChunk(piece); });
}

void GraphicEQProcessor::processChunk(juce::AudioBuffer<float>& block)
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin(block.getNumChannels(), 2);
    if (channels <= 0)
        return;

    sumBuffer.clear();
    const auto& bank = banks[(size_t) acquireBank()];

    for (int k = 0; k < numBands; ++k)
    {
        auto& band = bands[(size_t) k];
        const float g = gainFactor(getMidiParam(firstBandIndex + k)->getParamValue());
        if (! juce::approximatelyEqual(g, band.gain.getTargetValue()))
            band.gain.setTargetValue(g);
        const float g0 = band.gain.getCurrentValue();
        band.gain.skip(n);
        const float g1 = band.gain.getCurrentValue();
        if (g0 == 0.0f && g1 == 0.0f)
            continue; // a silent band costs nothing

        const float step = (g1 - g0) / (float) n;
        const bool hasLowPass = k + 1 < numBands, hasHighPass = k > 0;
        const Biquad& lp = hasLowPass ? bank[(size_t) k].lowPass : passThrough;
        const Biquad& hp = hasHighPass ? bank[(size_t) (k - 1)].highPass : passThrough;
        const float* in[2] = { block.getReadPointer(0), block.getReadPointer(channels - 1) };
        float* sum[2] = { sumBuffer.getWritePointer(0), sumBuffer.getWritePointer(1) };
        if (channels == 2)
            addBand<2>(hasLowPass, hasHighPass, in, sum, n, lp, band.lowPass.data(), hp, band.highPass.data(), g0,
                       step);
        else
            addBand<1>(hasLowPass, hasHighPass, in, sum, n, lp, band.lowPass.data(), hp, band.highPass.data(), g0,
                       step);
    }
    bankInUse.store(-1);

    for (int c = 0; c < channels; ++c)
    {
        if (sumBuffer.hasBeenCleared())
            block.clear(c, 0, n);
        else
            block.copyFrom(c, 0, sumBuffer, c, 0, n);
    }

    analyserFeed.feed(analyser, block);
}
