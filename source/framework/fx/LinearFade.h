#pragma once

#include <algorithm>

// A gain that moves linearly to its target over a ramp length counted in samples. Unlike
// juce::LinearSmoothedValue, changing the ramp length keeps the present value, so a running fade
// continues from where it is instead of jumping.
class LinearFade
{
public:
    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    int getRampLength() const noexcept { return rampLength; }

    void setRampLength(int numSamples) noexcept
    {
        rampLength = std::max(0, numSamples);
        startRamp();
    }

    void setTarget(float newTarget) noexcept
    {
        if (newTarget == target)
            return;
        target = newTarget;
        startRamp();
    }

    // Moves numSamples along the ramp and returns the value reached.
    float advance(int numSamples) noexcept
    {
        if (remaining <= 0)
            return current;
        if (numSamples >= remaining)
        {
            current = target;
            remaining = 0;
        }
        else
        {
            current += step * (float) numSamples;
            remaining -= numSamples;
        }
        return current;
    }

private:
    void startRamp() noexcept
    {
        if (rampLength < 1 || current == target)
        {
            current = target;
            remaining = 0;
            return;
        }
        remaining = rampLength;
        step = (target - current) / (float) rampLength;
    }

    float current = 0.0f, target = 0.0f, step = 0.0f;
    int rampLength = 0, remaining = 0;
};
