/*
 * Keeps one probability per step and rolls it on request. The probabilities are atomics, so they
 * can be changed or loaded while the audio thread rolls. A roll that fires records its step as
 * current; a miss leaves the current step alone, so whatever runs under it continues.
 */
#include "effects/glitch/ProbabilitySequencer.h"

#include <cmath>

ProbabilitySequencer::ProbabilitySequencer() : random(juce::Time::getCurrentTime().getMilliseconds())
{
    for (auto& p : probabilities)
        p.store(0.0f);
}

bool ProbabilitySequencer::rollStep(int step) noexcept
{
    const int index = step % numSteps;
    const float p = getProbability(index);
    const float r = random.nextFloat();
    // nextFloat lies from 0 up to but not including 1, so 0 never fires and 1 always does.
    if (r < p)
    {
        setCurrentStep(index);
        return true;
    }
    return false;
}

float ProbabilitySequencer::getProbability(int step) const noexcept
{
    // Steps out of range read as 0.
    return step >= 0 && step < numSteps ? probabilities[(size_t) step].load(std::memory_order_relaxed) : 0.0f;
}

void ProbabilitySequencer::setProbability(int step, float probability) noexcept
{
    if (step >= 0 && step < numSteps)
        probabilities[(size_t) step].store(probability, std::memory_order_relaxed);
}

void ProbabilitySequencer::loadScene(const juce::ValueTree& tree)
{
    for (int i = 0; i < numSteps; ++i)
    {
        const auto v = (float) static_cast<double>(tree.getProperty(keyFor(i), 0.0));
        // A damaged scene's NaN or infinity would never compare, or always: it counts as never.
        setProbability(i, std::isfinite(v) ? v : 0.0f);
    }
}

void ProbabilitySequencer::saveScene(juce::ValueTree tree) const
{
    for (int i = 0; i < numSteps; ++i)
        tree.setProperty(keyFor(i), (double) getProbability(i), nullptr);
}
