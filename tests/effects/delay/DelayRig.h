#pragma once

#include "effects/delay/DelayProcessor.h"
#include "support/EffectHarness.h"
#include "support/TemporaryMakerFolders.h"

#include <cmath>
#include <vector>

// A delay under the effect harness at a rate and block size, with the clock the gap rule reads in the
// test's hands, and helpers that name the tap parameters.
struct DelayRig
{
    TemporaryMakerFolders folders;
    DelayProcessor delay;
    EffectHarness harness { delay };
    double nowMs = 0.0;
    double msPerBlock = 0.0; // added to the clock before every block

    // inSlot: the modulation runs, as it does for an effect in a chain's slot (its sweeps among it).
    DelayRig(double rate, int block, bool inSlot = false)
    {
        delay.setClock([this] { return nowMs; });
        delay.setRunModulation(inSlot);
        harness.prepare(rate, block);
        msPerBlock = 1000.0 * block / rate;
    }

    MidiParam& param(int index) { return *delay.getMidiParam(index); }
    MidiParam& tap(int t, int offset) { return param(DelayProcessor::tapParam(t, offset)); }
    void set(int index, float plain) { param(index).setParamValue(plain); }
    void setTap(int t, int offset, float plain) { tap(t, offset).setParamValue(plain); }
    void filtersOff()
    {
        for (int t = 0; t < DelayProcessor::numTaps; ++t)
            delay.getTapFilter(t).getEnabledParam().setParamValue(0.0f);
    }

    int rate() const { return (int) harness.getSampleRate(); }
    int block() const { return harness.getBlockSize(); }

    // One block of the given input (silence without one); returns channel c of the output.
    std::vector<float> run(const juce::AudioBuffer<float>* input = nullptr, int c = 0)
    {
        auto& b = harness.getBuffer();
        b.setSize(2, block(), false, false, true);
        if (input != nullptr)
            for (int ch = 0; ch < 2; ++ch)
                b.copyFrom(ch, 0, *input, ch, 0, block());
        else
            b.clear();
        nowMs += msPerBlock;
        harness.processBlock();
        return { b.getReadPointer(c), b.getReadPointer(c) + block() };
    }

    // The output of both channels over blocks, the first block carrying a unit impulse on the left input.
    struct Stereo
    {
        std::vector<float> left, right;
    };
    Stereo impulseResponse(int blocks)
    {
        Stereo y;
        juce::AudioBuffer<float> in(2, block());
        in.clear();
        in.setSample(0, 0, 1.0f);
        for (int b = 0; b < blocks; ++b)
        {
            const auto l = run(b == 0 ? &in : nullptr, 0);
            const auto& buffer = harness.getBuffer();
            y.left.insert(y.left.end(), l.begin(), l.end());
            y.right.insert(y.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block());
        }
        return y;
    }

    // Silence until the framework's fades after a preparation have passed (a fifth of a second).
    void settle()
    {
        for (int b = 0; b * block() < rate() / 5; ++b)
            run();
    }
};

// The index of the largest magnitude in y within [from, to).
inline size_t peakIndex(const std::vector<float>& y, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to && i < y.size(); ++i)
        if (std::abs(y[i]) > std::abs(y[best]))
            best = i;
    return best;
}

inline float largestIn(const std::vector<float>& y, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < to && i < y.size(); ++i)
        m = std::max(m, std::abs(y[i]));
    return m;
}

inline float dbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

// A filter character (topology) other than the first whose band pass names its first parameter other than
// tap 1's shown name; -1 when every one names it the same.
inline int characterRenamingTapOnesSweep(const juce::String& shownName)
{
    for (int t = 1; t < numFilterTopologyTypes; ++t)
    {
        const auto meta = CreativeFilter::getParamMetaForType(0, t, BP);
        if (meta.name.isNotEmpty() && meta.name + " 1" != shownName)
            return t;
    }
    return -1;
}
