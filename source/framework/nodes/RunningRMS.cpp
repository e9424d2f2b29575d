/*
 * Keeps the mean, RMS and peak of the last windowSize samples at a small, steady cost per sample.
 * push() adds the new sample to running sums, takes out the one leaving the window and maintains a
 * queue of peak candidates; publish() then copies the results into atomics for other threads.
 * Samples, squares and the queue share one ring length, at least twice the window.
 */
#include "framework/nodes/RunningRMS.h"

#include <algorithm>
#include <cmath>

// A window below 1 leaves the rings empty, and the adding methods then return at once until
// setWinSize gets a valid one.
RunningRMS::RunningRMS(int window)
{
    if (window < 1)
        return;
    windowSize = window;
    samples.insertMultiple(0, 0.0f, 2 * window);
    squares.insertMultiple(0, 0.0, 2 * window);
    peakDeque.insertMultiple(0, 0, 2 * window);
}

void RunningRMS::setWinSize(int window)
{
    // An unchanged window keeps its running statistics.
    if (window < 1 || window == windowSize)
        return;

    writeIndex = 0;
    windowSize = window;
    sumOfSquares = 0.0;
    peakIndex = 0;
    rms = 0.0;
    mean = 0.0;
    // Rings grow to twice the largest window so far and never shrink.
    if (ringLength() < 2 * window)
    {
        samples.resize(2 * window);
        squares.resize(2 * window);
        peakDeque.resize(2 * window);
    }
    // The zeros matter: until the window has filled, push() subtracts slots that were not written
    // since the restart.
    std::fill(samples.begin(), samples.end(), 0.0f);
    std::fill(squares.begin(), squares.end(), 0.0);
    dequeFront = 0;
    dequeBack = 0;
    publish();
}

void RunningRMS::addSample(float x)
{
    if (ringLength() == 0 || windowSize < 1)
        return;
    push(x);
    publish();
}

void RunningRMS::addSamples(const float* x, int n)
{
    if (ringLength() == 0 || windowSize < 1)
        return;
    for (int i = 0; i < n; ++i)
        push(x[i]);
    publish();
}

void RunningRMS::accumulate(float x)
{
    if (ringLength() == 0 || windowSize < 1)
        return;
    push(x);
}

void RunningRMS::push(float x)
{
    const auto length = ringLength();
    auto* ring = samples.getRawDataPointer();
    auto* squareRing = squares.getRawDataPointer();
    auto* deque = peakDeque.getRawDataPointer();

    // With a window of 4 in a ring of 8, writing at 2 gives -2, wrapped to slot 6.
    auto leaving = writeIndex - windowSize;
    if (leaving < 0)
        leaving += length;

    // Products in single precision, accumulated in double.
    const auto inverseWindow = 1.0f / static_cast<float>(windowSize);
    mean = mean - static_cast<double>(inverseWindow * ring[leaving]) + static_cast<double>(inverseWindow * x);

    const auto square = x * x;
    ring[writeIndex] = x;
    // The stored square is exactly what was added earlier; the floor at 0 catches rounding that
    // would make the sum negative.
    sumOfSquares = std::max(sumOfSquares - squareRing[leaving] + static_cast<double>(square), 0.0);
    squareRing[writeIndex] = static_cast<double>(square);

    // Candidates stand in order of age, so only the front one can be leaving.
    if (dequeFront != dequeBack && deque[dequeFront] == leaving)
        dequeFront = wrap(dequeFront + 1);
    const auto magnitude = std::abs(x);
    // Smaller candidates can never be the peak again: 0.9, 0.5, 0.3 followed by 0.6 becomes 0.9,
    // 0.6. The front is the peak.
    while (dequeFront != dequeBack)
    {
        const auto last = dequeBack == 0 ? length - 1 : dequeBack - 1;
        if (std::abs(ring[deque[last]]) > magnitude)
            break;
        dequeBack = last; // of equal values the newest stays
    }
    deque[dequeBack] = writeIndex;
    dequeBack = wrap(dequeBack + 1);
    peakIndex = deque[dequeFront];

    writeIndex = wrap(writeIndex + 1);
}

double RunningRMS::computeRms() const noexcept
{
    if (windowSize < 1)
        return 0.0;
    // Divides by the full window even while it fills: a single 1.0 in a window of 4 reads 0.5.
    return std::sqrt(std::max(sumOfSquares, 0.0) * (1.0 / static_cast<double>(windowSize)));
}

void RunningRMS::publish()
{
    // The three stores are independent, so a reader may briefly combine values of two blocks.
    rms = computeRms();
    publishedRms.store(static_cast<float>(rms), std::memory_order_relaxed);
    publishedMean.store(static_cast<float>(mean), std::memory_order_relaxed);
    const auto peak = peakIndex >= 0 && peakIndex < ringLength() ? std::abs(samples.getUnchecked(peakIndex)) : 0.0f;
    publishedPeak.store(peak, std::memory_order_relaxed);
}
