/*
 * Makes tone clips and turns repeated measurements into one level per tone. levelsOf gives a map
 * from frequency to dB; settled asks its callback for such maps until two neighbours match, and
 * agreedRuns compares whole runs the same way. Both judge through allAgree with the caller's
 * Agree, which must hold for each tone.
 */
#include "support/SlotToneLevels.h"

#include "support/Meters.h"
#include "support/Vst3SlotRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SlotToneLevels
{
float toneSum(const Tones& tones, float amplitude, double atRate, juce::int64 i)
{
    double v = 0.0;
    for (double hz : tones)
        v += std::sin(juce::MathConstants<double>::twoPi * hz * (double) i / atRate);
    // The amplitude is per tone, so the sum can peak higher: three tones at 0.25 may reach 0.75.
    return (float) ((double) amplitude * v);
}

juce::File clip(const juce::String& prefix, const Tones& tones, float amplitude, double fileRate)
{
    juce::String name(prefix);
    for (double hz : tones)
        name << "-" << juce::String(hz);
    name << "-" << juce::String(amplitude) << ".wav";
    return Vst3SlotRun::clipFile(name, fileRate, 30.0, [&](juce::AudioBuffer<float>& b) {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto v = toneSum(tones, amplitude, fileRate, i);
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, v);
        }
    });
}

Levels levelsOf(const std::vector<float>& y, const Tones& tones, float amplitude, double atRate)
{
    Levels levels;
    // A tone heard at half its written amplitude gives a ratio of 0.5, about -6.02 dB.
    for (double hz : tones)
        levels[hz] = Meters::toDb(Meters::toneAmplitude(y, hz, atRate, 0.1) / (double) amplitude);
    return levels;
}

bool allAgree(const Levels& a, const Levels& b, const Tones& tones, const Agree& agree)
{
    // Differing sizes stop the at() calls below, which throw on a missing tone. Tones must be
    // distinct, since a repeated frequency leaves the map smaller than the list and nothing ever
    // agrees.
    bool same = a.size() == tones.size() && b.size() == tones.size();
    for (double hz : tones)
        same = same && agree(a.at(hz), b.at(hz));
    return same;
}

Levels settled(const std::function<Levels()>& measureStretch, const Tones& tones, const Agree& agree)
{
    auto previous = measureStretch();
    for (int stretch = 0; stretch < 20; ++stretch)
    {
        auto now = measureStretch();
        if (allAgree(now, previous, tones, agree))
            return now;
        previous = std::move(now);
    }
    // For a non-empty tone list, an empty map fails allAgree, so agreedRuns never pairs a run that
    // did not settle.
    return {};
}

Levels agreedRuns(const std::function<Levels()>& run, const Tones& tones, int attempts, const Agree& agree)
{
    std::vector<Levels> runs;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        runs.push_back(run());
        // The newest run is held against all earlier ones, so one stray does not matter: -6.0,
        // -9.0 and -6.1 dB within 0.2 agree on the third run and give -6.05.
        for (size_t k = 0; k + 1 < runs.size(); ++k)
            if (allAgree(runs[k], runs.back(), tones, agree))
            {
                Levels mean;
                for (double hz : tones)
                    mean[hz] = 0.5 * (runs[k].at(hz) + runs.back().at(hz));
                return mean;
            }
    }
    ADD_FAILURE() << "no two bundle runs agreed";
    return runs.empty() ? Levels {} : runs.back();
}

Agree within(double toleranceDb)
{
    return [toleranceDb](double a, double b) { return std::abs(a - b) < toleranceDb; };
}
} // namespace SlotToneLevels
