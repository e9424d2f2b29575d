// The swept filter in slot 0 of the bundle's master chain, heard on tones that sampler 0 plays and measured
// against the same state with the slot empty; its characters are checked against the same effect run here
// at the chain's 96 kHz internal rate.
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "support/SlotToneLevels.h"
#include "support/Vst3SlotRun.h"

#include "effects/dynamics/Swerlin.h"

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

// The level in dB of each tone in the bundle's output once it has settled, by its projection over 0.1 s:
// whole cycles of every tone here, and short enough that a deck playing a hair off speed costs the highest
// tone nothing.
std::map<double, double> bundleLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones,
                                      float amplitude)
{
    const auto clip = SlotToneLevels::clip("swerlin", tones, amplitude, internalRate);
    auto playing = Vst3SlotRun::startWithEffect(type, configure, clip, rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    auto& fixture = *playing.fixture;
    Vst3SlotRun::run(fixture, 100, {});
    return SlotToneLevels::settled(
        [&] { return SlotToneLevels::levelsOf(Vst3SlotRun::run(fixture, 50, {}), tones, amplitude, rate); }, tones,
        SlotToneLevels::within(0.05));
}

// A bundle run now and then starts its chain off (a slot heard as if prepared for another rate, a reference
// run without its signal), each time differently. A character whose instances differ by design (the analog
// model's component tolerances) asks for a wider tolerance than a run-to-run difference of the chain; far
// down in a stop band the last dB is the tone's own tail, so a few dB there are the same result.
std::map<double, double> agreedLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones,
                                      float amplitude, double tolerance = 0.1)
{
    return SlotToneLevels::agreedRuns([&] { return bundleLevels(type, configure, tones, amplitude); }, tones, 6,
                                      [tolerance](double a, double b) {
                                          return std::abs(a - b) < tolerance
                                                 || (a < -60.0 && b < -60.0 && std::abs(a - b) < 3.0);
                                      });
}

// What the chain does to the tones with slot 0 empty, once per signal.
const std::map<double, double>& emptyLevels(const Tones& tones, float amplitude)
{
    static std::map<std::pair<Tones, float>, std::map<double, double>> cache;
    const auto key = std::pair { tones, amplitude };
    if (cache.find(key) == cache.end())
        cache[key] = agreedLevels(0, {}, tones, amplitude);
    return cache[key];
}

// The gain in dB of each tone through the effect run here at the internal rate.
std::map<double, double> inProcessGains(const Vst3SlotRun::Configure& configure, const Tones& tones, float amplitude)
{
    SwerlinProcessor s;
    configure(s);
    EffectHarness harness(s);
    harness.prepare(internalRate, 2 * blockSize);
    juce::int64 written = 0;
    std::vector<float> y;
    harness.processBlocks((int) (1.0 * internalRate / (2 * blockSize)),
                          [&](juce::AudioBuffer<float>& b, int) {
                              for (int i = 0; i < b.getNumSamples(); ++i)
                              {
                                  const auto v = SlotToneLevels::toneSum(tones, amplitude, internalRate, written + i);
                                  b.setSample(0, i, v);
                                  b.setSample(1, i, v);
                              }
                              written += b.getNumSamples();
                          },
                          [&](const juce::AudioBuffer<float>& b, int) {
                              y.insert(y.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
                          });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    y.erase(y.begin(), y.end() - (long) (0.5 * internalRate));
    return SlotToneLevels::levelsOf(y, tones, amplitude, internalRate);
}

Vst3SlotRun::Configure lowPassAt1k(int topology, float drive = -1.0f)
{
    return [=](InternalPlugin& effect) {
        auto& s = dynamic_cast<SwerlinProcessor&>(effect);
        s.setTopology(topology);
        s.setFilterType(LP);
        s.getMidiParam(SwerlinProcessor::freqIndex)->setParamValue(1000.0f);
        if (drive >= 0.0f)
            s.getMidiParam(SwerlinProcessor::driveIndex)->setParamValue(drive);
    };
}
} // namespace

TEST(SwerlinInSlot, TheDefaultLowPassAndAStoredHighPassThroughTheBundle)
{
    // Two tones at -18 dBFS each keep the sum within what the master leaves untouched; the one that passes
    // also tells that the player runs.
    const Tones tones { 100.0, 10000.0 };
    constexpr float amplitude = 0.125f;
    const auto& reference = emptyLevels(tones, amplitude);
    ASSERT_EQ(reference.size(), 2u);

    const auto configure = [](int type) {
        return [type](InternalPlugin& effect) {
            auto& s = dynamic_cast<SwerlinProcessor&>(effect);
            s.setFilterType(type);
            s.getMidiParam(SwerlinProcessor::freqIndex)->setParamValue(1000.0f);
            s.getMidiParam(SwerlinProcessor::slopeIndex)->setParamValue(24.0f);
        };
    };

    auto lowPass = agreedLevels(SwerlinProcessor::typeNumber, configure(LP), tones, amplitude);
    ASSERT_EQ(lowPass.size(), 2u);
    EXPECT_NEAR(lowPass[100.0] - reference.at(100.0), 0.0, 0.3);
    EXPECT_LT(lowPass[10000.0] - reference.at(10000.0), -70.0);

    auto highPass = agreedLevels(SwerlinProcessor::typeNumber, configure(HP), tones, amplitude);
    ASSERT_EQ(highPass.size(), 2u);
    // A 10 kHz tone read at its nominal frequency loses a little level to a deck a hair off its speed, which
    // each bundle run reaches at its own pace: the pass band is held to 0.5 dB here, the low-pass's to 0.3.
    EXPECT_NEAR(highPass[10000.0] - reference.at(10000.0), 0.0, 0.5);
    EXPECT_LT(highPass[100.0] - reference.at(100.0), -70.0);
}

TEST(SwerlinInSlot, StoredCharactersSoundAsTheyDoInProcess)
{
    // At -40 dBFS the saturating characters run in their quiet, nearly linear region, so three tones heard
    // at once measure each one's own gain.
    const Tones tones { 100.0, 1000.0, 5000.0 };
    constexpr float amplitude = 0.01f;
    const auto& reference = emptyLevels(tones, amplitude);
    ASSERT_EQ(reference.size(), 3u);

    struct Case
    {
        int topology;
        float drive;
    };
    const Case cases[] = {
        { SaturatedSVFType, -1.0f }, { LadderFilterType, -1.0f }, { MirrorSVFType, -1.0f }, { FormantFilterType, 0.1f }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.topology);
        const auto configure = lowPassAt1k(c.topology, c.drive);
        const auto expected = inProcessGains(configure, tones, amplitude);
        auto heard = agreedLevels(SwerlinProcessor::typeNumber, configure, tones, amplitude, 0.5);
        ASSERT_EQ(heard.size(), 3u);
        for (double hz : tones)
            EXPECT_NEAR(heard[hz] - reference.at(hz), expected.at(hz), 1.0) << hz << " Hz";
    }
}
