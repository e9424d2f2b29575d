// The equaliser and the curve dynamics at their most extreme settings on loud noise, then on silence: the
// harness checks every block for non-finite and subnormal output and for allocations.
#include "effects/dynamics/LumetraAP.h"
#include "effects/eq/BalvaneEQAP.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <utility>

namespace
{
constexpr int blockSize = 512;

bool isSubnormal(float x) { return x != 0.0f && std::fpclassify(x) == FP_SUBNORMAL; }

// Ten seconds of full-scale noise and ten of silence; returns the mean time of a block in microseconds and
// the largest output magnitude of the last silent block.
std::pair<double, float> loudThenSilent(InternalPlugin& effect, double rate)
{
    EffectHarness harness(effect);
    harness.prepare(rate, blockSize);
    const int blocks = (int) std::ceil(10.0 * rate / blockSize);
    const auto start = std::chrono::steady_clock::now();
    harness.processBlocks(blocks, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, 31 + i, 1.0f); });
    const auto elapsed = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    float last = 1.0f;
    harness.processBlocks(
        blocks, {}, [&last](const juce::AudioBuffer<float>& b, int) { last = b.getMagnitude(0, b.getNumSamples()); });
    return { elapsed / blocks, last };
}
} // namespace

TEST(EqDynamicsStress, BalvaneAtItsSteepestStaysFiniteAndComesBackToSilence)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        BalvaneEQAP eq;
        for (int b = 0; b < eq.getNumBands(); ++b)
        {
            eq.getBand(b).set = eq.getBand(b).enabled = true;
            eq.setBandType(b, b % 2 == 0 ? HP : LP);
            const int first = BalvaneEQAP::firstBandParam(b);
            eq.getMidiParam(first)->setParamValue(b % 2 == 0 ? 20.0f : 20000.0f);
            eq.getMidiParam(first + 1)->setParamValue(10.0f);
            eq.getMidiParam(first + 3)->setParamValue(96.0f);
        }
        const auto [microseconds, last] = loudThenSilent(eq, rate);
        std::cout << "[ balvane  ] " << rate << " Hz: " << microseconds << " us per " << blockSize << "-sample block\n";
        EXPECT_LT(last, 1.0e-6f); // silence: what rings on is far below hearing, and never subnormal
    }
}

TEST(EqDynamicsStress, LumetraAtItsFastestStaysFiniteAndComesBackToSilence)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        LumetraAP lumetra;
        lumetra.getMidiParam(LumetraAP::attackIndex)->setParamValue(0.001f);
        lumetra.getMidiParam(LumetraAP::releaseIndex)->setParamValue(0.01f);
        lumetra.getMidiParam(LumetraAP::smoothIndex)->setParamValue(0.001f);
        lumetra.getMidiParam(LumetraAP::driveIndex)->setParamValue(48.0f);
        lumetra.getMidiParam(LumetraAP::preGainIndex)->setParamValue(24.0f);
        lumetra.getMidiParam(LumetraAP::loCrossoverIndex)->setParamValue(300.0f);
        lumetra.getMidiParam(LumetraAP::hiCrossoverIndex)->setParamValue(3000.0f);
        const auto [microseconds, last] = loudThenSilent(lumetra, rate);
        std::cout << "[ lumetra  ] " << rate << " Hz: " << microseconds << " us per " << blockSize << "-sample block\n";
        EXPECT_LT(last, 1.0e-6f);
        for (int s = 0; s < 7; ++s)
            for (int c = 0; c < 2; ++c)
                for (int which = 0; which < 2; ++which)
                {
                    const float state = lumetra.getCrossoverStage(s).getState(c, which);
                    EXPECT_TRUE(std::isfinite(state));
                    EXPECT_FALSE(isSubnormal(state)) << "stage " << s;
                }
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_FALSE(isSubnormal(lumetra.getEnvelope(c)));
            EXPECT_FALSE(isSubnormal(lumetra.getSmoothedGain(c)));
        }
    }
}
