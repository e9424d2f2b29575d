#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// The mean and RMS of the last W samples of a stream, for the one thread that adds them: what the control
// record's decoder reads after every sample. It keeps no peak and publishes nothing to other threads, so a
// sample costs two ring reads and writes. Sums as a meter's: products in single precision, accumulated in
// double.
class SlidingMeanAndRms
{
public:
    explicit SlidingMeanAndRms(int window);

    // Restarts over a new window; grows the rings (allocates) for a window larger than any before, so call
    // it while preparing, not per block.
    void setWinSize(int window);
    int getWinSize() const noexcept { return windowSize; }

    void accumulate(float x) noexcept
    {
        if (windowSize < 1)
            return;
        const int length = static_cast<int>(samples.size());
        int leaving = writeIndex - windowSize;
        if (leaving < 0)
            leaving += length;

        mean = mean - static_cast<double>(inverseWindow * samples[(size_t) leaving])
               + static_cast<double>(inverseWindow * x);
        const float square = x * x;
        sumOfSquares = std::max(
            sumOfSquares - static_cast<double>(squares[(size_t) leaving]) + static_cast<double>(square), 0.0);
        samples[(size_t) writeIndex] = x;
        squares[(size_t) writeIndex] = square;
        if (++writeIndex == length)
            writeIndex = 0;
    }

    float getMean() const noexcept { return static_cast<float>(mean); }
    float getRMS() const noexcept
    {
        return windowSize < 1 ? 0.0f
                              : static_cast<float>(
                                  std::sqrt(std::max(sumOfSquares, 0.0) * (1.0 / static_cast<double>(windowSize))));
    }

private:
    // Twice the largest window so far; a float square is exact as the double the sum takes.
    std::vector<float> samples, squares;
    int writeIndex = 0;
    int windowSize = 0;
    float inverseWindow = 0.0f;
    double mean = 0.0;
    double sumOfSquares = 0.0;
};
