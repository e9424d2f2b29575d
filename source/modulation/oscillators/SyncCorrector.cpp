/*
 * Plays out queued step and ramp corrections over the samples that follow a jump. add() merges a
 * request into a waiting slot or takes a new one, and process() mixes the slots into the block,
 * carrying each one's delay or kernel position over to the next. Both read their kernels through
 * BlendedKernel, which interpolates between two levels of the shared table.
 */
#include "modulation/oscillators/SyncCorrector.h"

#include "framework/util/ExactLerp.h"
#include "modulation/oscillators/BlepTable.h"
#include "modulation/oscillators/WaveMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// Fades the last tenth of a (possibly truncated) kernel so that it ends without a jump.
float kernelFade(int k, int length) noexcept
{
    const int fadeStart = (int) ((float) length * 0.9f);
    return k < fadeStart ? 1.0f : 1.0f - (float) (k - fadeStart) / (float) (length - fadeStart);
}

// The kernel of a fractional level, blended between the two neighbouring table levels.
struct BlendedKernel
{
    const BlepTable::BlepLevel* lower = nullptr;
    const BlepTable::BlepLevel* upper = nullptr;
    float blend = 0.0f;
    int length = 0;

    bool init(float level)
    {
        // Stopping at numLevels - 2 leaves an upper neighbour to read. Level 3.25 blends levels 3
        // and 4 by 0.25; level 9 uses levels 9 and 10 with a blend of 0.
        const int i = std::clamp((int) level, 0, BlepTable::numLevels - 2);
        const auto& table = BlepTable::get();
        lower = &table.getLevel(i);
        upper = &table.getLevel(i + 1);
        blend = level - (float) i;
        // The shorter length keeps reads inside both arrays. Levels 0 and 1 hold 89 and 178
        // samples, so the upper one is cut about halfway, and kernelFade brings that cut down
        // smoothly.
        length = std::min(lower->length, upper->length);
        return lower->step != nullptr && upper->step != nullptr && length > 1;
    }

    float step(int k) const noexcept
    {
        return exactLerp(lower->step[k], upper->step[k], blend) * kernelFade(k, length);
    }
    float ramp(int k) const noexcept
    {
        return exactLerp(lower->ramp[k], upper->ramp[k], blend) * kernelFade(k, length);
    }
};
} // namespace

void SyncCorrector::add(double time, float level, const float (&step)[2], const float (&slopeChange)[2])
{
    Slot* target = nullptr;
    // Requests within 0.001 samples of a waiting one share its slot, and the first request's level
    // applies to the sum. A slot that has started no longer accepts more.
    for (auto& slot : slots)
        if (slot.isPending() && std::abs(slot.delay - time) < 0.001)
            target = &slot;

    if (target == nullptr)
    {
        BlendedKernel kernel;
        if (! kernel.init(level))
            return;

        // This scans the whole blended kernel, so a new slot costs more at high levels, whose
        // kernels are longer. Merged requests skip it.
        float largest = 0.0f;
        for (int j = 0; j < kernel.length; ++j)
            largest = std::max(largest, std::abs(kernel.ramp(j)));

        target = &takeSlot();
        *target = {};
        target->active = true;
        target->delay = time;
        target->level = level;
        target->rampScale = largest > 1.0e-8f ? 1.0f / largest : 1.0f;
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        target->stepGain[ch] += step[ch];
        target->rampGain[ch] += slopeChange[ch];
    }
}

// Started slots rank as -1, below the waiting ones, so a correction already sounding is not cut
// off while a later one can be dropped. If all have started, max_element returns the first slot.
SyncCorrector::Slot& SyncCorrector::takeSlot()
{
    for (auto& slot : slots)
        if (! slot.active)
            return slot;
    // All busy: the one that would start last gives way.
    return *std::max_element(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
        return (a.isPending() ? a.delay : -1.0) < (b.isPending() ? b.delay : -1.0);
    });
}

int SyncCorrector::getNumActive() const noexcept
{
    return (int) std::count_if(slots.begin(), slots.end(), [](const Slot& s) { return s.active; });
}

void SyncCorrector::process(float* left, float* right, int n)
{
    for (auto& slot : slots)
    {
        if (! slot.active)
            continue;

        BlendedKernel kernel;
        if (! kernel.init(slot.level))
        {
            slot = {};
            continue;
        }

        int i = 0;
        double position = slot.position;
        if (position < 0.0)
        {
            // The first sample at or after the jump: a delay of 5.25 starts at sample 6 with
            // kernel position 0.75. A delay just below 0 starts at sample 0, already partway into
            // the kernel.
            const int first = std::max((int) std::ceil(slot.delay), 0);
            if (first >= n)
            {
                slot.delay -= n;
                continue;
            }
            i = first;
            position = first - slot.delay;
        }

        const float rampL = slot.rampGain[0] * slot.rampScale, rampR = slot.rampGain[1] * slot.rampScale;
        for (; i < n; ++i, position += 1.0)
        {
            const int j = (int) position;
            // Interpolation reads j + 1, so the kernel ends one sample early. Clearing the slot
            // also marks it inactive, which keeps the position from being stored below.
            if (j >= kernel.length - 1)
            {
                slot = {};
                break;
            }
            const float u = (float) (position - j);
            const float s = (1.0f - u) * kernel.step(j) + u * kernel.step(j + 1);
            const float r = (1.0f - u) * kernel.ramp(j) + u * kernel.ramp(j + 1);
            // The gain is before minus after, so a jump from 0.8 to -0.2 adds 1.0 at kernel
            // position 0: the output still stands at 0.8 and then settles to -0.2.
            left[i] += slot.stepGain[0] * s + rampL * r;
            right[i] += slot.stepGain[1] * s + rampR * r;
        }
        if (slot.active)
            slot.position = position;
    }
}
