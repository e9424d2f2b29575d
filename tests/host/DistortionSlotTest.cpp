// The overdrive and the filtered distortion in slot 0 of the bundle's master chain, heard on tones that
// sampler 0 plays, against the same state with the slot empty and against the effect run here at the
// chain's 96 kHz internal rate.
#include "support/EffectHarness.h"
#include "support/Meters.h"
#include "support/Vst3SlotRun.h"

#include "effects/distortion/OverdriveProcessor.h"
#include "effects/distortion/ZindoraProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double internalRate = 96000.0; // the master oversamples a 48 kHz host twice
constexpr int blockSize = 512;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

using Tones = std::vector<double>;

float toneSum(const Tones& tones, float amplitude, double atRate, juce::int64 i)
{
    double v = 0.0;
    for (double hz : tones)
        v += std::sin(twoPi * hz * (double) i / atRate);
    return (float) ((double) amplitude * v);
}

juce::File toneFile(const Tones& tones, float amplitude)
{
    juce::String name("distortion");
    for (double hz : tones)
        name << "-" << juce::String(hz);
    name << "-" << juce::String(amplitude) << ".wav";
    return Vst3SlotRun::clipFile(name, internalRate, 30.0, [&](juce::AudioBuffer<float>& b) {
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, toneSum(tones, amplitude, internalRate, i));
    });
}

// The level in dB of each frequency in y, relative to the input tones' amplitude.
std::map<double, double> levelsOf(const std::vector<float>& y, const Tones& at, float amplitude, double atRate)
{
    std::map<double, double> levels;
    for (double hz : at)
        levels[hz] = Meters::toDb(Meters::toneAmplitude(y, hz, atRate, 0.1) / (double) amplitude);
    return levels;
}

// The levels through the bundle once they have settled: the state loads on the bundle's threads and the
// chain fades in after it, so stretches are measured until two in a row agree.
std::map<double, double> bundleLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones,
                                      float amplitude, const Tones& measured)
{
    auto playing = Vst3SlotRun::startWithEffect(type, configure, toneFile(tones, amplitude), rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    auto& fixture = *playing.fixture;
    Vst3SlotRun::run(fixture, 100, {});
    auto previous = levelsOf(Vst3SlotRun::run(fixture, 50, {}), measured, amplitude, rate);
    for (int stretch = 0; stretch < 20; ++stretch)
    {
        const auto levels = levelsOf(Vst3SlotRun::run(fixture, 50, {}), measured, amplitude, rate);
        bool settled = true;
        for (double hz : measured)
            settled = settled && std::abs(levels.at(hz) - previous.at(hz)) < 0.1;
        if (settled)
            return levels;
        previous = levels;
    }
    return {}; // never settled: no level to agree on
}

// One bundle run now and then starts its chain off (a reference heard some dB from the others): runs are
// repeated until two agree on every frequency, and the mean of those two is the level.
std::map<double, double> agreedLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones,
                                      float amplitude, const Tones& measured)
{
    std::vector<std::map<double, double>> runs;
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        runs.push_back(bundleLevels(type, configure, tones, amplitude, measured));
        for (size_t k = 0; k + 1 < runs.size(); ++k)
        {
            bool agree = runs[k].size() == measured.size() && runs.back().size() == measured.size();
            for (double hz : measured)
                agree = agree && std::abs(runs[k].at(hz) - runs.back().at(hz)) < 0.2;
            if (agree)
            {
                std::map<double, double> mean;
                for (double hz : measured)
                    mean[hz] = 0.5 * (runs[k].at(hz) + runs.back().at(hz));
                return mean;
            }
        }
    }
    ADD_FAILURE() << "no two bundle runs agreed";
    return {};
}

void overdriveWithDistC(InternalPlugin& effect)
{
    auto& o = dynamic_cast<OverdriveProcessor&>(effect);
    o.getEnabledParam().setParamValue(1.0f);
    o.getMidiParam(OverdriveProcessor::distCIndex)->setParamValue(100.0f);
}
} // namespace

TEST(DistortionInSlot, TheOverdrivesThirdHarmonicIsTheOneHeardInProcessAtTheInternalRate)
{
    const Tones tone { 1000.0 };
    const Tones measured { 1000.0, 3000.0 };
    constexpr float amplitude = 0.25f; // -12 dBFS

    OverdriveProcessor local;
    overdriveWithDistC(local);
    std::vector<float> y;
    {
        EffectHarness harness(local);
        harness.prepare(internalRate, 2 * blockSize);
        juce::int64 written = 0;
        harness.processBlocks((int) (1.5 * internalRate / (2 * blockSize)),
                              [&](juce::AudioBuffer<float>& b, int) {
                                  for (int i = 0; i < b.getNumSamples(); ++i)
                                      for (int c = 0; c < 2; ++c)
                                          b.setSample(c, i, toneSum(tone, amplitude, internalRate, written + i));
                                  written += b.getNumSamples();
                              },
                              [&](const juce::AudioBuffer<float>& b, int) {
                                  y.insert(y.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
                              });
    }
    const auto expected = levelsOf(y, measured, amplitude, internalRate);
    // 4x^3 - 3x of a quarter-scale sine puts 0.25^3 at 3 kHz, which the compressor then brings down a little.
    EXPECT_LT(expected.at(3000.0), -24.0);
    EXPECT_GT(expected.at(3000.0), -34.0);

    const auto reference = agreedLevels(0, {}, tone, amplitude, { 1000.0 });
    ASSERT_EQ(reference.size(), 1u);
    const auto heard = agreedLevels(OverdriveProcessor::typeNumber, overdriveWithDistC, tone, amplitude, measured);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard.at(3000.0) - reference.at(1000.0), expected.at(3000.0), 1.0);
    EXPECT_NEAR(heard.at(1000.0) - reference.at(1000.0), expected.at(1000.0), 1.0);
}

TEST(DistortionInSlot, TheFilteredDistortionsDefaultsTakeSixteenKilohertzElevenDecibelsBelowOne)
{
    const Tones tones { 1000.0, 16000.0 };
    constexpr float amplitude = 0.125f; // -18 dBFS each

    // In a slot, "Enabled" is the slot's switch, and a new Zindora comes in switched off: the user's first
    // press, and nothing else, is made here.
    const auto heard = agreedLevels(
        ZindoraProcessor::typeNumber, [](InternalPlugin& effect) { effect.getEnabledParam().setParamValue(1.0f); },
        tones, amplitude, tones);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_LT(heard.at(16000.0) - heard.at(1000.0), -11.0);
}
