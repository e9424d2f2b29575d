#include "framework/nodes/SimpleLimiter.h"

#include "framework/util/FloatComparison.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float silenceLevel = -100.0f;
constexpr float silencePeak = 1e-7f;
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
    const auto levelOf = [](float p) { return p > silencePeak ? 20.0f * std::log10(p) : silenceLevel; };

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

void SimpleLimiter::process(juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    if (! enabled.load(std::memory_order_relaxed) || numSamples <= 0)
        return;

    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    // At rest (the gain fully released, no ramp, and the held peak at or below the threshold) a sample's gain
    // is 1 and only the hold moves: it is followed alone until a held level over the threshold ends the rest.
    bool atRest = ! falling && gain == 1.0f && ! ramp.isSmoothing() && ramp.getTargetValue() == 1.0f;
    const auto levelOf = [](float p) { return p > silencePeak ? 20.0f * std::log10(p) : silenceLevel; };
    for (int i = 0; i < numSamples; ++i)
    {
        auto peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = std::max(peak, std::abs(channels[ch][i]));

        if (atRest)
        {
            const auto limit = threshold.load(std::memory_order_relaxed);
            const bool rises = peak > heldPeak && levelOf(peak) > heldLevel;
            const bool expires = ! rises && holdCounter + 1 >= holdLength.load(std::memory_order_relaxed);
            const float level = rises || expires ? levelOf(peak) : heldLevel;
            if (level <= limit)
            {
                // What nextGain would do here, less the power and the ramp step, which give 1.
                if (rises || expires)
                {
                    heldLevel = level;
                    heldPeak = peak;
                    holdCounter = 0;
                }
                else
                    ++holdCounter;
                if (heldLevel != targetLevel || limit != targetThreshold)
                {
                    targetLevel = heldLevel;
                    targetThreshold = limit;
                    target = 1.0f;
                }
                continue;
            }
            atRest = false;
        }

        const auto g = nextGain(peak);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= g;
    }
    publishedGain.store(gain, std::memory_order_relaxed);
}
