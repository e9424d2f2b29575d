/*
 * Designs a second-order low-pass and runs it in place over float blocks, carrying two state
 * values and the last output from block to block.
 */
#include "turntable/deck/ControlFilter.h"

#include <cmath>

void ControlFilter::setLowPass(double sampleRate, double frequency, double q) noexcept
{
    if (sampleRate <= 0.0 || frequency <= 0.0 || q <= 0.0)
    {
        active = false;
        return;
    }
    const double n = 1.0 / std::tan(juce::MathConstants<double>::pi * frequency / sampleRate);
    const double nSquared = n * n;
    const double c1 = 1.0 / (1.0 + n / q + nSquared);
    b0 = c1;
    b1 = 2.0 * c1;
    b2 = c1;
    a1 = 2.0 * c1 * (1.0 - nSquared);
    a2 = c1 * (1.0 - n / q + nSquared);
    active = true;
    reset();
}

void ControlFilter::retuneLowPass(double sampleRate, double frequency, double q) noexcept
{
    // Read first, because setLowPass() ends in reset(), which zeroes it.
    const double held = last;
    setLowPass(sampleRate, frequency, q);
    if (! active)
        return;
    // The state of a constant input equal to its output.
    v1 = held * (1.0 - b0);
    // With input and output both held, v2 settles here; unity gain at DC reduces v1 to the line
    // above.
    v2 = held * (b2 - a2);
    last = held;
}

void ControlFilter::process(float* samples, int numSamples) noexcept
{
    if (! active)
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        const double in = samples[i];
        const double out = b0 * in + v1;
        v1 = b1 * in - a1 * out + v2;
        v2 = b2 * in - a2 * out;
        samples[i] = static_cast<float>(out);
        last = out;
    }
    // A NaN or infinity would keep feeding back through the state, so each block ends with this
    // check.
    if (! (std::isfinite(v1) && std::isfinite(v2)))
        reset();
}
