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

int ActiveBleps::prepareKernels(float depth) noexcept
{
    if (! std::isfinite(depth) || depth < 0.0f)
        return 0;
    const int level = (int) depth;
    const float t = depth - (float) level;
    if (level + 1 >= numLevels)
        return 0;
    const auto& lower = levels[level];
    const auto& upper = levels[level + 1];
    if (lower.length < 1 || lower.step == nullptr || upper.step == nullptr || lower.ramp == nullptr
        || upper.ramp == nullptr)
        return 0;

    // The higher levels are longer than the work kernels: a cut kernel is faded over its own last tenth,
    // so it never ends in a jump.
    const int m = std::min({ lower.length, upper.length, maxKernelLength });
    if (m < 1)
        return 0;
    float largestSlope = 0.0f;
    for (int i = 0; i < m; ++i)
    {
        stepWork[(size_t) i] = exactLerp(lower.step[i], upper.step[i], t);
        slopeWork[(size_t) i] = exactLerp(lower.ramp[i], upper.ramp[i], t);
        largestSlope = std::max(largestSlope, std::abs(slopeWork[(size_t) i]));
    }
    if (largestSlope > 1.0e-8f)
        for (int i = 0; i < m; ++i)
            slopeWork[(size_t) i] /= largestSlope;

    const int fadeStart = (int) (0.9 * (double) m);
    for (int i = fadeStart; i < m; ++i)
    {
        const float fade = 1.0f - (float) (i - fadeStart) / (float) (m - fadeStart);
        stepWork[(size_t) i] *= fade;
        slopeWork[(size_t) i] *= fade;
    }
    return m;
}

void ActiveBleps::apply(float* channel0, float* channel1, int numSamples) noexcept
{
    for (auto& s : slots)
        if (! s.isIdle())
            render(s, channel0, channel1, numSamples);
}

void ActiveBleps::render(Slot& s, float* channel0, float* channel1, int numSamples) noexcept
{
    const int m = prepareKernels(s.depth);
    if (m < 1)
    {
        s.makeIdle();
        return;
    }

    for (int j = 0; j < numSamples; ++j)
    {
        if (s.isPending())
        {
            if (s.position >= 1.0)
            {
                s.position -= 1.0;
                continue;
            }
            s.readPosition = 1.0 - s.position;
            s.position = -1.0;
        }

        const auto k = (int) s.readPosition;
        if (k >= m - 1)
        {
            s.makeIdle();
            return;
        }
        const auto u = (float) (s.readPosition - (double) k);
        const float a = stepWork[(size_t) k] + (stepWork[(size_t) k + 1] - stepWork[(size_t) k]) * u;
        const float b = slopeWork[(size_t) k] + (slopeWork[(size_t) k + 1] - slopeWork[(size_t) k]) * u;
        channel0[j] += s.slopeHeight0 * b + s.stepHeight0 * a;
        channel1[j] += s.slopeHeight1 * b + s.stepHeight1 * a;
        s.readPosition += readStep;
    }
}
