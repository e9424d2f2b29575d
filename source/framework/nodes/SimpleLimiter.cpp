#include "framework/nodes/SimpleLimiter.h"

#include "framework/util/FloatComparison.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float silenceLevel = -100.0f;
constexpr float silencePeak = 1e-7f;
// How far below the threshold a block's peak must stay for the block to pass at unity: far more than any
// rounding of the logarithm, so that no sample of the block can hold a level above the threshold.
constexpr float unityMarginDb = 0.01f;

float levelOf(float peak) noexcept { return peak > silencePeak ? 20.0f * std::log10(peak) : silenceLevel; }

float peakAt(const float* const* channels, int numChannels, int i) noexcept
{
    auto peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = std::max(peak, std::abs(channels[ch][i]));
    return peak;
}
} // namespace

void SimpleLimiter::setAttack(float samples)
{
    attack = samples;
    holdLength = static_cast<int>(samples * 0.5f);
}

void SimpleLimiter::loadScene(juce::ValueTree tree)
{
    enabled = static_cast<bool>(tree.getProperty("useLimiter", true));
    threshold = static_cast<float>(tree.getProperty("limThreshold", -6.0));
    // Stored directly: a loaded scene keeps the present hold length.
    attack = static_cast<float>(tree.getProperty("limAtt", 250.0));
    release = static_cast<float>(tree.getProperty("limRel", 10000.0));
    sendChangeMessage();
}

void SimpleLimiter::saveScene(juce::ValueTree tree) const
{
    tree.setProperty("useLimiter", isEnabled(), nullptr);
    tree.setProperty("limThreshold", getThreshold(), nullptr);
    tree.setProperty("limAtt", getAttack(), nullptr);
    tree.setProperty("limRel", getRelease(), nullptr);
}

//==============================================================================
// Audio thread

void SimpleLimiter::prepareRamp(int lengthInSamples, bool willFall)
{
    ramp.reset(lengthInSamples);
    ramp.setCurrentAndTargetValue(gain);
    falling = willFall;
}

float SimpleLimiter::nextGain(float peak)
{
    // The level is a rising function of the peak, so a peak no higher than the one the held level came from
    // cannot raise it: the logarithm is taken only where its value can matter.
    const bool rises = peak > heldPeak && levelOf(peak) > heldLevel;
    if (rises || ++holdCounter >= holdLength.load(std::memory_order_relaxed))
    {
        heldLevel = levelOf(peak);
        heldPeak = peak;
        holdCounter = 0;
    }

    // The target changes only with the held level or the threshold, so its power of ten is kept.
    const auto limit = threshold.load(std::memory_order_relaxed);
    if (heldLevel != targetLevel || limit != targetThreshold)
    {
        targetLevel = heldLevel;
        targetThreshold = limit;
        target = heldLevel > limit ? std::pow(10.0f, (limit - heldLevel) / 20.0f) : 1.0f;
    }

    if (target < gain && ! falling)
        prepareRamp(static_cast<int>(attack.load(std::memory_order_relaxed)), true);
    else if (target >= gain && falling)
        prepareRamp(static_cast<int>(release.load(std::memory_order_relaxed)), false);

    if (! approximatelyEqual(target, ramp.getTargetValue()))
        ramp.setTargetValue(target);

    return gain = ramp.getNextValue();
}

bool SimpleLimiter::staysAtUnity(const float* const* channels, int numChannels, int numSamples) const noexcept
{
    // At rest at unity, with nothing held above the threshold: every sample of a block whose peak stays
    // below it gets the gain 1 and leaves the ramp as it is.
    const auto limit = threshold.load(std::memory_order_relaxed);
    if (gain != 1.0f || target != 1.0f || ramp.isSmoothing() || ramp.getTargetValue() != 1.0f
        || ! (heldLevel <= limit - unityMarginDb))
        return false;
    auto peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax(channels[ch], numSamples);
        peak = std::max({ peak, std::abs(range.getStart()), std::abs(range.getEnd()) });
    }
    return levelOf(peak) <= limit - unityMarginDb; // false for a NaN peak, which the full loop handles
}

void SimpleLimiter::followPeaksBelowThreshold(const float* const* channels, int numChannels, int numSamples) noexcept
{
    // nextGain's bookkeeping without its gain, which stays at 1: the held peak, its level and the hold count
    // end where sample-by-sample processing would leave them.
    if (falling)
        prepareRamp(static_cast<int>(release.load(std::memory_order_relaxed)), false);
    const auto limit = threshold.load(std::memory_order_relaxed);
    const auto hold = holdLength.load(std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto peak = peakAt(channels, numChannels, i);
        // The logarithm only where the comparison needs it, and once.
        const bool above = peak > heldPeak;
        const float level = above ? levelOf(peak) : 0.0f;
        if ((above && level > heldLevel) || ++holdCounter >= hold)
        {
            heldLevel = above ? level : levelOf(peak);
            heldPeak = peak;
            holdCounter = 0;
        }
    }
    targetLevel = heldLevel;
    targetThreshold = limit;
}

void SimpleLimiter::process(juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    if (! enabled.load(std::memory_order_relaxed) || numSamples <= 0)
        return;

    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    if (staysAtUnity(channels, numChannels, numSamples))
    {
        followPeaksBelowThreshold(channels, numChannels, numSamples);
        publishedGain.store(gain, std::memory_order_relaxed);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = nextGain(peakAt(channels, numChannels, i));
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= g;
    }
    publishedGain.store(gain, std::memory_order_relaxed);
}
