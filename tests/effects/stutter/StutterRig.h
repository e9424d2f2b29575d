#pragma once

#include "support/EffectHarness.h"
#include "support/Signals.h"

#include "effects/stutter/GrainTiming.h"
#include "effects/stutter/StutterProcessor.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The stutter at 44.1 kHz, 120 bpm 4/4 (a measure of 88200 samples), run as a chain slot runs it, with the
// dry path muted so that the output is the loop alone unless a test says otherwise.
struct StutterRig
{
    static constexpr double rate = 44100.0;
    static constexpr int block = 512;
    static constexpr int measure = 88200;

    StutterProcessor stutter;
    EffectHarness harness { stutter };
    juce::Random random { 17 };

    explicit StutterRig(bool muteDry = true)
    {
        if (muteDry)
            param(StutterProcessor::thruIndex).setParamValue(-80.0f);
        harness.prepare(rate, block);
    }

    MidiParam& param(int index) { return *stutter.getMidiParam(index); }

    void noise(int samples, float amplitude = 0.5f)
    {
        harness.render(samples, [&](juce::AudioBuffer<float>& b, int) { Signals::whiteNoise(b, random, amplitude); });
    }
    std::vector<float> renderNoise(int samples, float amplitude = 0.5f)
    {
        return harness.render(samples,
                              [&](juce::AudioBuffer<float>& b, int) { Signals::whiteNoise(b, random, amplitude); });
    }
    std::vector<float> renderSine(int samples, double hz, float amplitude = 0.5f)
    {
        juce::int64 n = 0;
        return harness.render(samples, [&](juce::AudioBuffer<float>& b, int) {
            for (int i = 0; i < b.getNumSamples(); ++i, ++n)
                for (int c = 0; c < 2; ++c)
                    b.setSample(c, i,
                                amplitude
                                    * (float) std::sin(juce::MathConstants<double>::twoPi * hz * (double) n / rate));
        });
    }

    // The largest difference between output and noise input in each of the next blocks: with the dry path
    // at unity, what the loop and its fading tails add.
    std::vector<float> addedToDry(int blocks)
    {
        std::vector<float> added;
        juce::AudioBuffer<float> input(2, block);
        for (int b = 0; b < blocks; ++b)
        {
            Signals::whiteNoise(input, random, 0.5f);
            auto& io = harness.getBuffer();
            for (int c = 0; c < 2; ++c)
                io.copyFrom(c, 0, input, c, 0, block);
            harness.processBlock();
            float worst = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    worst = std::max(worst, std::abs(io.getSample(c, i) - input.getSample(c, i)));
            added.push_back(worst);
        }
        return added;
    }

    // Sets "Grain Position" to the sample (as a host would) and runs one block so that it applies.
    void requestStart(double sample)
    {
        param(StutterProcessor::grainPositionIndex)
            .setParamValue((float) (100.0 * sample / (double) stutter.getMeasureLength()));
        harness.processBlock();
    }
};

// The lag in lo .. hi at which y best matches itself (normalised correlation), over the samples from `from`.
inline int bestLag(const std::vector<float>& y, int lo, int hi, size_t from)
{
    int best = lo;
    double bestScore = -2.0;
    for (int lag = lo; lag <= hi; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = from; i + (size_t) lag < y.size(); ++i)
        {
            const double a = (double) y[i], b = (double) y[i + (size_t) lag];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        const double score = xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : -1.0;
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}
