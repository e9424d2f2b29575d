// The four-band equaliser and the multiband compressor in slot 0 of the bundle's master chain, heard on tones
// that sampler 0 plays and measured against the same state with the slot empty.
#include "support/Meters.h"
#include "support/Vst3SlotRun.h"

#include "effects/dynamics/MultiBandEQ.h"
#include "effects/dynamics/MultibandCompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double internalRate = 96000.0; // the master oversamples a 48 kHz host twice
constexpr int blockSize = 512;

using Tones = std::vector<double>;
using Levels = std::map<double, double>;

// Written at the internal rate, so the player reads whole samples whatever tone it plays.
juce::File toneFile(const Tones& tones, float amplitude)
{
    juce::String name("multiband");
    for (double hz : tones)
        name << "-" << juce::String(hz);
    name << "-" << juce::String(amplitude) << ".wav";
    return Vst3SlotRun::clipFile(name, internalRate, 30.0, [=](juce::AudioBuffer<float>& b) {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            double v = 0.0;
            for (double hz : tones)
                v += std::sin(juce::MathConstants<double>::twoPi * hz * i / internalRate);
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, amplitude * (float) v);
        }
    });
}

// A tone's amplitude in the output, read as the strongest of its projections within 0.05 % of its frequency:
// the deck plays a hair off speed until its sync settles, and a high tone read at exactly its nominal
// frequency loses level to that.
double toneLevel(const std::vector<float>& y, double hz)
{
    double strongest = 0.0;
    for (int k = -10; k <= 10; ++k)
        strongest = std::max(strongest, Meters::toneAmplitude(y, hz * (1.0 + 5.0e-5 * k), rate, 0.2));
    return strongest;
}

// Far down in a stop band what remains is the tone's own tail and the chain's noise, which differ from run
// to run: two levels both below -60 dB are the same result.
bool agree(double a, double b, double tolerance) { return std::abs(a - b) < tolerance || (a < -60.0 && b < -60.0); }

bool allAgree(const Levels& a, const Levels& b, const Tones& tones, double tolerance)
{
    bool same = a.size() == tones.size() && b.size() == tones.size();
    for (double hz : tones)
        same = same && agree(a.at(hz), b.at(hz), tolerance);
    return same;
}

// Each tone's level in dB in the bundle's output once it has settled (the state loads on the bundle's
// threads and the chain fades in after it): stretches are measured until two in a row agree. Empty when
// they never do. The player starts only once the output sounds, so one tone must always pass.
Levels settledLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones, float amplitude)
{
    auto playing = Vst3SlotRun::startWithEffect(type, configure, toneFile(tones, amplitude), rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    const auto measure = [&] {
        const auto y = Vst3SlotRun::run(*playing.fixture, 40, {});
        Levels levels;
        for (double hz : tones)
            levels[hz] = Meters::toDb(toneLevel(y, hz) / (double) amplitude);
        return levels;
    };
    Vst3SlotRun::run(*playing.fixture, 100, {});
    auto previous = measure();
    for (int stretch = 0; stretch < 20; ++stretch)
    {
        auto now = measure();
        if (allAgree(now, previous, tones, 0.05))
            return now;
        previous = std::move(now);
    }
    return {};
}

// A bundle run now and then starts its chain off, each time differently: runs are repeated until two agree,
// and the mean of those two is the level.
Levels agreedLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones, float amplitude)
{
    std::vector<Levels> runs;
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        runs.push_back(settledLevels(type, configure, tones, amplitude));
        for (size_t k = 0; k + 1 < runs.size(); ++k)
            if (allAgree(runs[k], runs.back(), tones, 0.3))
            {
                Levels mean;
                for (double hz : tones)
                    mean[hz] = 0.5 * (runs[k].at(hz) + runs.back().at(hz));
                return mean;
            }
    }
    ADD_FAILURE() << "no two bundle runs agreed";
    return {};
}
} // namespace

TEST(MultiBandEffectsInSlot, TheFourBandWithItsLowerBandsDownKeepsOnlyTheTop)
{
    const auto configure = [](InternalPlugin& effect) {
        auto& eq = dynamic_cast<MultiBandEQProcessor&>(effect);
        for (int p :
             { MultiBandEQProcessor::lowIndex, MultiBandEQProcessor::midIndex, MultiBandEQProcessor::midHiIndex })
            eq.getMidiParam(p)->setParamValue(-80.0f);
    };
    // Two tones at -18 dBFS each: the one that passes also tells that the player runs.
    const Tones tones { 50.0, 15000.0 };
    constexpr float amplitude = 0.125f;
    const auto reference = agreedLevels(0, {}, tones, amplitude);
    const auto heard = agreedLevels(MultiBandEQProcessor::typeNumber, configure, tones, amplitude);
    ASSERT_EQ(reference.size(), 2u);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_LT(heard.at(50.0) - reference.at(50.0), -60.0);
    EXPECT_NEAR(heard.at(15000.0) - reference.at(15000.0), 0.0, 1.0);
}

TEST(MultiBandEffectsInSlot, AStoredMultibandCompressorComesBackAndPassesAQuietSignal)
{
    // No menu offers it: the slot's stored type number alone brings it back. Each tone at -40 dBFS.
    const Tones tones { 100.0, 1000.0, 10000.0 };
    constexpr float amplitude = 0.01f;
    const auto reference = agreedLevels(0, {}, tones, amplitude);
    const auto heard = agreedLevels(MBandCompressorProcessor::typeNumber, {}, tones, amplitude);
    ASSERT_EQ(reference.size(), 3u);
    ASSERT_EQ(heard.size(), 3u);
    for (double hz : tones)
        EXPECT_NEAR(heard.at(hz) - reference.at(hz), 0.0, 1.0) << hz << " Hz";
}
