// The graphic equaliser and the envelope follower in slot 0 of the bundle's master chain, heard on the tone
// sampler 0 plays and measured against the same state with the slot empty.
#include "support/Meters.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/dynamics/EnvFollowerProcessor.h"
#include "effects/eq/GraphicEQProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double toneHz = 1000.0;
constexpr int window = 480; // ten periods of the tone

// -24 dBFS leaves room for the equaliser's +3 dB below what the master limits.
juce::File toneFile(float amplitude)
{
    return Vst3SlotRun::clipFile("eq-follower-tone-" + juce::String(amplitude) + ".wav", rate, 30.0,
                                 [=](juce::AudioBuffer<float>& b) { Signals::sine(b, toneHz, rate, amplitude); });
}

// The tone's level in dB in each window of ten periods.
std::vector<double> windowLevels(const std::vector<float>& y)
{
    std::vector<double> levels;
    for (size_t start = 0; start + window <= y.size(); start += window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i)
            sum += (double) y[i] * (double) y[i];
        levels.push_back(10.0 * std::log10(juce::jmax(sum / window, 1.0e-30)));
    }
    return levels;
}

double mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / (double) v.size(); }

// One second of output once the state has loaded on the bundle's threads and the chain has faded in.
std::vector<float> settledOutput(int type, const Vst3SlotRun::Configure& configure, float amplitude)
{
    auto playing = Vst3SlotRun::startWithEffect(type, configure, toneFile(amplitude), rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    Vst3SlotRun::run(*playing.fixture, (int) (1.5 * rate / blockSize), {});
    return Vst3SlotRun::run(*playing.fixture, (int) (1.0 * rate / blockSize), {});
}
} // namespace

TEST(GraphicEQInSlot, AtZeroDecibelsItRaisesTheToneByItsCrossoverSum)
{
    // At the chain's 96 kHz the bands around 1 kHz add to +3.08 dB.
    constexpr float amplitude = 0.063f;
    const auto reference = settledOutput(0, {}, amplitude);
    ASSERT_FALSE(reference.empty());
    const auto heard = settledOutput(GraphicEQProcessor::typeNumber, {}, amplitude);
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(mean(windowLevels(heard)) - mean(windowLevels(reference)), 3.08, 0.2);
}

TEST(EnvFollowerInSlot, SwitchedOnItLeavesTheToneAsTheEmptySlotDoes)
{
    // Two bundle runs start their players at their own moments, so the runs are compared by what a pass
    // leaves of the tone: its level in every window and everything that is not the tone.
    constexpr float amplitude = 0.25f;
    const auto reference = settledOutput(0, {}, amplitude);
    ASSERT_FALSE(reference.empty());
    const auto heard = settledOutput(
        EnvFollowerProcessor::typeNumber, [](InternalPlugin& effect) { effect.getEnabledParam().setParamValue(1.0f); },
        amplitude);
    ASSERT_FALSE(heard.empty());

    const auto a = windowLevels(reference), b = windowLevels(heard);
    EXPECT_NEAR(mean(b), mean(a), 0.01);
    for (double level : b)
        ASSERT_NEAR(level, mean(a), 0.05);
    const double cycles = toneHz / rate;
    const auto fitA = Meters::fitSine(reference.data(), (int) reference.size(), cycles);
    const auto fitB = Meters::fitSine(heard.data(), (int) heard.size(), cycles);
    EXPECT_NEAR(fitB.amplitude, fitA.amplitude, 1.0e-3 * fitA.amplitude);
    EXPECT_NEAR(fitB.residualDb(), fitA.residualDb(), 3.0);
}
