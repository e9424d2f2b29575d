#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>

// Sixteen trigger probabilities, one per sixteenth note of a measure, and the random source that decides
// each step. The chance gate and the glitch machine each own one by value.
//
// Threads: the owner's audio thread rolls steps (reads probabilities, advances the random source, writes
// the step that fired); editors write probabilities and read them and the fired step; scenes load on the
// owner's load/save thread. The array never changes size, so every side works on single atomic values.
class ProbabilitySequencer
{
public:
    static constexpr int numSteps = 16;

    ProbabilitySequencer();

    // One decision: the step number's remainder modulo 16 picks the probability (a negative remainder lies
    // outside the pattern and counts as 0), and exactly one random number is drawn whatever it is. A step
    // that fires becomes the current step. Audio thread.
    bool rollStep(int step) noexcept;

    float getProbability(int step) const noexcept;
    // Outside 0..15 nothing happens. Values are stored as given.
    void setProbability(int step, float probability) noexcept;
    int getNumSteps() const noexcept { return numSteps; }

    // The index of the step that fired last, -1 until one fires. The glitch machine also writes -1 here when
    // its repeats are used up.
    int getCurrentStep() const noexcept { return currentStep.load(std::memory_order_relaxed); }
    void setCurrentStep(int step) noexcept { currentStep.store(step, std::memory_order_relaxed); }

    // For tests that need a known sequence of decisions; not while the audio thread rolls.
    void setSeed(juce::int64 seed) { random.setSeed(seed); }
    juce::Random& getRandom() noexcept { return random; }

    // "prob0" .. "prob15" on the owner's own scene node.
    void loadScene(const juce::ValueTree& tree);
    void saveScene(juce::ValueTree tree) const;

    static juce::Identifier keyFor(int step) { return juce::Identifier("prob" + juce::String(step)); }

private:
    std::array<std::atomic<float>, numSteps> probabilities {};
    juce::Random random;
    std::atomic<int> currentStep { -1 };

    JUCE_DECLARE_NON_COPYABLE(ProbabilitySequencer)
};
