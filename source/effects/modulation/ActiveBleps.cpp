#include "effects/modulation/ActiveBleps.h"

#include "framework/util/ExactLerp.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double mergeDistance = 0.001;
}

ActiveBleps::ActiveBleps(const BlepTable::BlepLevel* kernelLevels, int count)
    : levels(kernelLevels != nullptr ? kernelLevels : &BlepTable::get().getLevel(0)),
      numLevels(kernelLevels != nullptr ? count : BlepTable::numLevels)
{}

void ActiveBleps::reset() noexcept
{
    for (auto& s : slots)
        s.makeIdle();
}

void ActiveBleps::push(float position, float stepHeight0, float stepHeight1, float slopeHeight0, float slopeHeight1,
                       float depth) noexcept
{
    for (auto& s : slots)
        if (s.isPending() && std::abs(s.position - (double) position) <= mergeDistance)
        {
            s.stepHeight0 += stepHeight0;
            s.stepHeight1 += stepHeight1;
            s.slopeHeight0 += slopeHeight0;
            s.slopeHeight1 += slopeHeight1;
            return;
        }

    // A running slot (position -1) loses to a pending one; of two running slots the first goes.
    auto& first = slots[0];
    auto& second = slots[1];
    Slot* target = first.isIdle()                     ? &first
                   : second.isIdle()                  ? &second
                   : second.position < first.position ? &second
                                                      : &first;
    target->position = (double) position;
    target->readPosition = -1.0;
    target->stepHeight0 = stepHeight0;
    target->stepHeight1 = stepHeight1;
    target->slopeHeight0 = slopeHeight0;
    target->slopeHeight1 = slopeHeight1;
    target->depth = depth;
}

float ActiveBleps::Kernel::fade(int i) const noexcept
{
    return i < fadeStart ? 1.0f : 1.0f - (float) (i - fadeStart) / (float) (length - fadeStart);
}

float ActiveBleps::Kernel::step(int i) const noexcept { return exactLerp(stepLow[i], stepHigh[i], t) * fade(i); }

float ActiveBleps::Kernel::slope(int i) const noexcept
{
    return exactLerp(slopeLow[i], slopeHigh[i], t) / slopeScale * fade(i);
}

ActiveBleps::Kernel ActiveBleps::kernelFor(const Slot& s) const noexcept
{
    Kernel k;
    const float depth = s.depth;
    if (! std::isfinite(depth) || depth < 0.0f)
        return k;
    const int level = (int) depth;
    if (level + 1 >= numLevels)
        return k;
    const auto& lower = levels[level];
    const auto& upper = levels[level + 1];
    if (lower.length < 1 || lower.step == nullptr || upper.step == nullptr || lower.ramp == nullptr
        || upper.ramp == nullptr)
        return k;

    k.stepLow = lower.step.get();
    k.stepHigh = upper.step.get();
    k.slopeLow = lower.ramp.get();
    k.slopeHigh = upper.ramp.get();
    k.t = depth - (float) level;
    // The higher levels are longer than that: a cut kernel is faded over its own last tenth, so it never
    // ends in a jump.
    k.length = std::min({ lower.length, upper.length, maxKernelLength });
    k.fadeStart = (int) (0.9 * (double) k.length);

    if (s.slopeHeight0 != 0.0f || s.slopeHeight1 != 0.0f)
    {
        float largest = 0.0f;
        for (int i = 0; i < k.length; ++i)
            largest = std::max(largest, std::abs(exactLerp(k.slopeLow[i], k.slopeHigh[i], k.t)));
        k.slopeScale = largest > 1.0e-8f ? largest : 1.0f;
    }
    return k;
}

void ActiveBleps::apply(float* channel0, float* channel1, int numSamples) noexcept
{
    for (auto& s : slots)
        if (! s.isIdle())
            render(s, channel0, channel1, numSamples);
}

void ActiveBleps::render(Slot& s, float* channel0, float* channel1, int numSamples) noexcept
{
    const auto kernel = kernelFor(s);
    const int m = kernel.length;
    if (m < 1)
    {
        s.makeIdle();
        return;
    }
    const bool withSlope = s.slopeHeight0 != 0.0f || s.slopeHeight1 != 0.0f;

    int j = 0;
    if (s.isPending())
    {
        // Whole samples of waiting are taken at once: subtracting whole numbers from the position is exact,
        // so this lands where one subtraction per sample would.
        if (s.position >= (double) numSamples)
        {
            s.position -= (double) numSamples;
            return;
        }
        const auto wait = (int) s.position;
        j = wait;
        s.readPosition = 1.0 - (s.position - (double) wait);
        s.position = -1.0;
    }

    // A slow correction reads the same pair of kernel samples for many outputs: the pair is blended once.
    // The slot's fields live in locals through the loop, where no store to the channels can alias them.
    const float step0 = s.stepHeight0, step1 = s.stepHeight1, slope0 = s.slopeHeight0, slope1 = s.slopeHeight1;
    const double increment = readStep;
    double readPosition = s.readPosition;
    int pairIndex = -1;
    float a0 = 0.0f, a1 = 0.0f, b0 = 0.0f, b1 = 0.0f;
    for (; j < numSamples; ++j)
    {
        const auto k = (int) readPosition;
        if (k >= m - 1)
        {
            s.makeIdle();
            return;
        }
        if (k != pairIndex)
        {
            pairIndex = k;
            a0 = kernel.step(k);
            a1 = kernel.step(k + 1);
            if (withSlope)
            {
                b0 = kernel.slope(k);
                b1 = kernel.slope(k + 1);
            }
        }
        const auto u = (float) (readPosition - (double) k);
        const float a = a0 + (a1 - a0) * u;
        const float b = withSlope ? b0 + (b1 - b0) * u : 0.0f;
        channel0[j] += slope0 * b + step0 * a;
        channel1[j] += slope1 * b + step1 * a;
        readPosition += increment;
    }
    s.readPosition = readPosition;
}
