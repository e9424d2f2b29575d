/*
 * Scans the output once, measuring how long it has been rising before each fall.
 */
#include "support/GateRestarts.h"

#include <cstddef>

std::vector<long> gateRestarts(const std::vector<float>& y, long attackSamples)
{
    constexpr float drop = 1.0e-7f;
    constexpr long rising = 200;
    std::vector<long> found;
    long rose = 0;
    for (size_t n = 0; n + 1 < y.size(); ++n)
    {
        if (y[n + 1] > y[n])
        {
            ++rose;
            continue;
        }
        // With an attack of 480 samples, a peak at n = 1480 is reported as 1000.
        if (y[n + 1] < y[n] - drop && rose >= rising && (long) n >= attackSamples)
            found.push_back((long) n - attackSamples);
        rose = 0;
    }
    return found;
}
