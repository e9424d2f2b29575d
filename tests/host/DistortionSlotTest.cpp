// The overdrive and the filtered distortion in slot 0 of the bundle's master chain, heard on tones that
// sampler 0 plays, against the same state with the slot empty and against the effect run here at the
// chain's 96 kHz internal rate.
#include "support/EffectHarness.h"
#include "support/SlotToneLevels.h"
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

using SlotToneLevels::Tones;

// The levels through the bundle once they have settled.
std::map<double, double> bundleLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones,
                                      float amplitude, const Tones& measured)
{
    const auto clip = SlotToneLevels::clip("distortion", tones, amplitude, internalRate);
    auto playing = Vst3SlotRun::startWithEffect(type, configure, clip, rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    auto& fixture = *playing.fixture;
    Vst3SlotRun::run(fixture, 100, {});
    return SlotToneLevels::settled(
        [&] { return SlotToneLevels::levelsOf(Vst3SlotRun::run(fixture, 50, {}), measured, amplitude, rate); },
        measured, SlotToneLevels::within(0.1));
}

// The mean of the first two bundle runs that agree on every frequency.
std::map<double, double> agreedLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones,
                                      float amplitude, const Tones& measured)
{
    return SlotToneLevels::agreedRuns([&] { return bundleLevels(type, configure, tones, amplitude, measured); },
                                      measured, 6, SlotToneLevels::within(0.2));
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
        harness.processBlocks(
            (int) (1.5 * internalRate / (2 * blockSize)),
            [&](juce::AudioBuffer<float>& b, int) {
                for (int i = 0; i < b.getNumSamples(); ++i)
                    for (int c = 0; c < 2; ++c)
                        b.setSample(c, i, SlotToneLevels::toneSum(tone, amplitude, internalRate, written + i));
                written += b.getNumSamples();
            },
            [&](const juce::AudioBuffer<float>& b, int) {
                y.insert(y.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
            });
    }
    const auto expected = SlotToneLevels::levelsOf(y, measured, amplitude, internalRate);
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
