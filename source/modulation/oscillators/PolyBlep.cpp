#include "modulation/oscillators/PolyBlep.h"

#include <algorithm>
#include <cmath>

void PolyBlep::processBlock(float* y, int n)
{
    while (! events.empty())
    {
        const auto e = events.back();
        events.pop_back();
        // Sample i is the last one before the jump and d (0 < d <= 1) the jump's distance from it: each
        // neighbour moves towards the jump's midpoint, by more the nearer it lies.
        const int i = (int) std::ceil(e.position) - 1;
        const float d = e.position - (float) i;
        if (i >= 0 && i < n)
            y[i] += e.height * (1.0f - d) * (1.0f - d) * 0.5f;
        if (i + 1 >= 0 && i + 1 < n)
            y[i + 1] -= e.height * d * d * 0.5f;
    }
}

void PolyBlamp::processBlock(float* y, int n)
{
    while (! events.empty())
    {
        const auto e = events.back();
        events.pop_back();
        const int i = (int) std::floor(e.position);
        const float f = e.position - (float) i;
        if (i >= 1 && i <= n)
            y[i - 1] += e.height * (f - 1.0f) * (f - 1.0f) * (f - 1.0f) / 6.0f;
        if (i >= 0 && i < n)
            y[i] += e.height * (1.0f / 6.0f + f / 2.0f + f * f / 2.0f - f * f * f / 3.0f);
        if (i >= -1 && i + 1 < n)
        {
            const float g = f + 1.0f;
            y[i + 1] += e.height * (g - g * g + g * g * g / 6.0f + 1.0f / 3.0f);
        }
        if (events.capacity() > std::max<size_t>(2 * events.size(), 8))
        {
            std::vector<PolyCorrectionEvent> smaller;
            smaller.reserve(std::max<size_t>(events.size(), 8));
            smaller.assign(events.begin(), events.end());
            events.swap(smaller);
        }
    }
}
