#pragma once

#include <cmath>
#include <vector>

namespace DecayTime
{
// RT60 of a decaying signal from its energy decay curve (backward integration): twice the time the curve
// takes from -5 to -35 dB. -1 when it never falls that far.
inline double rt60(const std::vector<float>& h, double rate, size_t from = 0)
{
    if (from >= h.size())
        return -1.0;
    std::vector<double> edc(h.size() - from + 1, 0.0);
    for (size_t i = h.size(); i-- > from;)
        edc[i - from] = edc[i - from + 1] + (double) h[i] * (double) h[i];
    const double total = edc[0];
    if (total <= 0.0)
        return -1.0;
    long t5 = -1, t35 = -1;
    for (size_t i = 0; i + 1 < edc.size(); ++i)
    {
        const double db = 10.0 * std::log10(edc[i] / total + 1.0e-300);
        if (t5 < 0 && db <= -5.0)
            t5 = (long) i;
        if (db <= -35.0)
        {
            t35 = (long) i;
            break;
        }
    }
    return t5 < 0 || t35 < 0 ? -1.0 : 2.0 * (double) (t35 - t5) / rate;
}
} // namespace DecayTime
