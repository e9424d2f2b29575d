#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

// One harmonic of a signal: every sample through a single Chebyshev-type polynomial of order 2 .. 5, at four
// times the block's rate (2x^2, 4x^3 - 3x, 8x^4 - 8x^2, 16x^5 - 20x^3 + 5x: the even orders leave out the
// constant, so each maps 0 to 0). The input is not clipped. Any other order, or no oversampler yet, leaves a
// buffer untouched. The oversampling filters delay the shaped signal by a fraction of a sample more than a
// whole number; that latency is neither reported nor compensated.
//
// Threads: prepareToPlay, setOrder and the other setters take the lock; the audio thread only tries it, and
// a block that finds it held is left as it came (processBlock says so), so the audio thread never waits.
class ChebyshevWaveShaper
{
public:
    ChebyshevWaveShaper() = default;

    // Builds a new oversampler for blockSize samples (the rate is not needed: the filters are half-band).
    void prepareToPlay(int sampleRate, int blockSize);
    void setSampleRate(int sampleRate); // clears the filter state
    void updateBlockSize(int blockSize);
    void setOrder(int newOrder); // clears the filter state
    void resetFilters();

    // Audio thread. Shapes the buffer in place; false when it was left untouched (an order that does not
    // shape, no oversampler, or the lock held elsewhere). A block longer than prepared runs in pieces.
    bool processBlock(juce::AudioBuffer<float>& buffer) noexcept;

    // Any thread, never waits: the next processed block starts from cleared filters (after a non-finite
    // sample has reached an owner's signal).
    void requestReset() noexcept { resetRequested.store(true, std::memory_order_relaxed); }

    int getOrder() const noexcept { return order.load(std::memory_order_relaxed); }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    // How many blocks have been shaped since construction (audio thread; read by tests).
    int getBlocksShaped() const noexcept { return blocksShaped.load(std::memory_order_relaxed); }
    // The polynomial of an order that shapes, for one sample; any other order returns x.
    static float shape(int order, float x) noexcept;

private:
    void shapePiece(juce::AudioBuffer<float>& buffer, int start, int n, int shapingOrder) noexcept;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::atomic<int> order { 0 };
    int numChannels = 2;
    juce::CriticalSection lock;
    int preparedBlockSize = -1;
    std::atomic<bool> resetRequested { false };
    std::atomic<int> blocksShaped { 0 };

    JUCE_DECLARE_NON_COPYABLE(ChebyshevWaveShaper)
};
