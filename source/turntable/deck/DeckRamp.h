#pragma once

#include "framework/util/FloatComparison.h"

#include <cmath>

// A linear glide towards a target over a fixed number of samples, advanced one sample at a time. The deck
// glides its target speed and its crossfader gain with it over 5 ms.
struct DeckRamp
{
    float current = 0.0f;
    float target = 0.0f;
    int samplesLeft = 0;
    float step = 0.0f;
    int rampLength = 0;

    void prepare(double sampleRate) noexcept
    {
        rampLength = static_cast<int>(std::floor(sampleRate * 0.005));
        current = target;
        samplesLeft = 0;
    }

    // A target within rounding of the present one leaves a running glide alone.
    void setTarget(float newTarget) noexcept
    {
        if (approximatelyEqual(newTarget, target))
            return;
        if (rampLength == 0)
        {
            jumpTo(newTarget);
            return;
        }
        target = newTarget;
        samplesLeft = rampLength;
        step = (newTarget - current) / static_cast<float>(rampLength);
    }

    void jumpTo(float value) noexcept
    {
        current = target = value;
        samplesLeft = 0;
    }

    float next() noexcept
    {
        if (samplesLeft < 1)
            return target;
        --samplesLeft;
        current = samplesLeft == 0 ? target : current + step;
        return current;
    }
};
