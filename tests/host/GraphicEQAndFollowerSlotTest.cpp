// The graphic equaliser and the envelope follower in slot 0 of the bundle's master chain, heard on the tone
// sampler 0 plays and measured against the same state with the slot empty.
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

// One second of output from a restart of sampler 0 once the chain has settled: two bundles restarted this way
// play the same samples of the file at the same places, whenever each one's file finished loading.
std::vector<float> restartedOutput(int type, const Vst3SlotRun::Configure& configure, float amplitude)
{
    auto playing = Vst3SlotRun::startWithEffect(type, configure, toneFile(amplitude), rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    Vst3SlotRun::run(*playing.fixture, (int) (1.5 * rate / blockSize), {});
    if (Vst3SlotRun::restartPlayer(*playing.fixture, *playing.instance) < 0)
        return {};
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
    constexpr float amplitude = 0.25f;
    // One bundle run now and then starts its chain off (on a slow machine its restart lands a block apart):
    // the pair of runs is repeated, and the closest pair counts.
    double closest = 1.0;
    for (int attempt = 0; attempt < 3 && closest >= 1.0e-5 * (double) amplitude; ++attempt)
    {
        const auto reference = restartedOutput(0, {}, amplitude);
        ASSERT_FALSE(reference.empty());
        const auto heard = restartedOutput(
            EnvFollowerProcessor::typeNumber,
            [](InternalPlugin& effect) { effect.getEnabledParam().setParamValue(1.0f); }, amplitude);
        ASSERT_EQ(heard.size(), reference.size());

        // What the restart leaves of the tone played before it has died away after the first tenth of a
        // second.
        const auto settled = (size_t) (0.1 * rate);
        double worst = 0.0;
        for (size_t i = settled; i < heard.size(); ++i)
            worst = juce::jmax(worst, (double) std::abs(heard[i] - reference[i]));
        closest = juce::jmin(closest, worst);
    }
    EXPECT_LT(closest, 1.0e-5 * (double) amplitude);
}
