/*
 * Restarts the running mean and RMS over a new window, with rings that grow but do not shrink.
 */
#include "turntable/timecode/SlidingMeanAndRms.h"

SlidingMeanAndRms::SlidingMeanAndRms(int window) { setWinSize(window); }

void SlidingMeanAndRms::setWinSize(int window)
{
    // Asking for the current window keeps its history.
    if (window < 1 || window == windowSize)
        return;

    writeIndex = 0;
    windowSize = window;
    inverseWindow = 1.0f / static_cast<float>(window);
    mean = 0.0;
    sumOfSquares = 0.0;
    const auto length = static_cast<size_t>(2 * window);
    if (samples.size() < length)
    {
        samples.resize(length);
        squares.resize(length);
    }
    // Zeros match the cleared sums: accumulate subtracts what leaves the window.
    std::fill(samples.begin(), samples.end(), 0.0f);
    std::fill(squares.begin(), squares.end(), 0.0f);
}
