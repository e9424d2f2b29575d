/*
 * Shapes audio in place with one polynomial, between an up-sampling and a down-sampling step that
 * keep filter state from piece to piece. The setters change the oversampler under a lock that
 * processBlock only tries to take, while the order and the reset request are atomics. Nothing is
 * shaped until prepareToPlay has built the oversampler and setOrder has chosen an order from 2 to
 * 5.
 */
#include "effects/distortion/ChebyshevWaveShaper.h"

#include "dsp/NonFiniteSamples.h"

#include <cmath>

namespace
{
bool shapes(int order) noexcept { return order >= 2 && order <= 5; }

// Multiplies and adds only, so that the loop vectorises; x^2 is shared by every term.
template <int order>
inline float polynomial(float x) noexcept
{
    // At x = 0.5 the orders 2 to 5 give 0.5, -1, -1.5 and 0.5. The last branch takes whatever is
    // not 2, 3 or 4, so only orders 2 to 5 may be instantiated.
    const float x2 = x * x;
    if constexpr (order == 2)
        return 2.0f * x2;
    else if constexpr (order == 3)
        return x * (4.0f * x2 - 3.0f);
    else if constexpr (order == 4)
        return x2 * (8.0f * x2 - 8.0f);
    else
        return x * ((16.0f * x2 - 20.0f) * x2 + 5.0f);
}

template <int order>
void shapeChannel(float* x, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        x[i] = polynomial<order>(x[i]);
}

// Chooses the order once per channel, outside the sample loop, so each loop is compiled for a
// fixed polynomial.
void shapeChannel(int order, float* x, size_t n) noexcept
{
    switch (order)
    {
        case 2: shapeChannel<2>(x, n); break;
        case 3: shapeChannel<3>(x, n); break;
        case 4: shapeChannel<4>(x, n); break;
        case 5: shapeChannel<5>(x, n); break;
        default: break;
    }
}

} // namespace

float ChebyshevWaveShaper::shape(int order, float x) noexcept
{
    switch (order)
    {
        case 2: return polynomial<2>(x);
        case 3: return polynomial<3>(x);
        case 4: return polynomial<4>(x);
        case 5: return polynomial<5>(x);
        default: return x;
    }
}

//==== Set-up (message or preparing thread) ===========================================================
void ChebyshevWaveShaper::prepareToPlay(int, int blockSize)
{
    const juce::ScopedLock sl(lock);
    const int size = juce::jmax(1, blockSize);
    // The 2 is a number of doubling stages, giving four times the rate. The last argument leaves
    // the latency fractional rather than padding it to whole samples.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>>(
        (size_t) numChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing((size_t) size);
    preparedBlockSize = size;
    // New filters start out clear, so a request still pending has nothing left to do.
    resetRequested.store(false, std::memory_order_relaxed);
}

void ChebyshevWaveShaper::setSampleRate(int) { resetFilters(); }

void ChebyshevWaveShaper::updateBlockSize(int blockSize)
{
    const juce::ScopedLock sl(lock);
    if (oversampler != nullptr)
        oversampler->initProcessing((size_t) juce::jmax(1, blockSize));
}

void ChebyshevWaveShaper::setOrder(int newOrder)
{
    const juce::ScopedLock sl(lock);
    // Changed under the lock together with the reset, so no block runs the new order through
    // filter state left by the old one. The order is kept even when there is no oversampler yet.
    order.store(newOrder, std::memory_order_relaxed);
    if (oversampler != nullptr)
        oversampler->reset();
}

void ChebyshevWaveShaper::resetFilters()
{
    const juce::ScopedLock sl(lock);
    if (oversampler != nullptr)
        oversampler->reset();
}

//==== The block (audio thread) =======================================================================
bool ChebyshevWaveShaper::processBlock(juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::ScopedTryLock sl(lock);
    if (! sl.isLocked())
        return false;
    const int shapingOrder = order.load(std::memory_order_relaxed);
    if (oversampler == nullptr || ! shapes(shapingOrder) || preparedBlockSize <= 0)
        return false;

    // Taken only once the block is sure to be shaped: a block turned away above leaves the request
    // pending for the next one.
    if (resetRequested.exchange(false, std::memory_order_relaxed))
        oversampler->reset();

    // The oversampler's buffers were sized once, in preparation: a longer block runs through them in pieces
    // rather than growing them here.
    const int total = buffer.getNumSamples();
    buffer.setNotClear();
    // Prepared for 256, a block of 600 runs as 256, 256 and 88; the filter state carries over, so
    // the joins are continuous.
    for (int start = 0; start < total; start += preparedBlockSize)
        shapePiece(buffer, start, juce::jmin(preparedBlockSize, total - start), shapingOrder);
    blocksShaped.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void ChebyshevWaveShaper::shapePiece(juce::AudioBuffer<float>& buffer, int start, int n, int shapingOrder) noexcept
{
    // Channels beyond the two the oversampler was built for pass through unshaped.
    const int channels = juce::jmin(buffer.getNumChannels(), numChannels);
    if (channels <= 0 || n <= 0)
        return;
    juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) start, (size_t) n);
    auto up = oversampler->processSamplesUp(block);
    if (up.getNumChannels() > 0 && up.getNumSamples() > 0)
        for (size_t c = 0; c < up.getNumChannels(); ++c)
            shapeChannel(shapingOrder, up.getChannelPointer(c), up.getNumSamples());
    // Writes the result back over the same samples, so the check below sees what the caller will
    // get. At order 5 an input of 1e8 would need about 1.6e41, beyond the float limit of roughly
    // 3.4e38.
    oversampler->processSamplesDown(block);

    // Unclipped powers of a large sample overflow: the filters would ring on as NaN for ever, so they start
    // again from silence and the overflowed samples are dropped.
    if (zeroNonFinite(buffer, channels, start, n))
        oversampler->reset();
}
