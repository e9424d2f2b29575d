// The built-in effects under the harness's per-block checks, while another thread moves their parameters
// as an editor or a host would.
#include "effects/analysis/FFTProcessor.h"
#include "effects/dynamics/LumetraAP.h"
#include "effects/eq/BalvaneEQAP.h"
#include "effects/modulation/ChorusProcessor.h"
#include "effects/modulation/FlangerProcessor.h"
#include "effects/modulation/TremoloProcessor.h"
#include "effects/modulation/VibratoProcessor.h"
#include "effects/modulation/WaveGenProcessor.h"
#include "effects/utility/GainProcessor.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
void runWhileParametersMove(InternalPlugin& effect, double rate, int block)
{
    EffectHarness harness(effect);
    std::atomic<bool> done { false };
    std::thread mover([&] {
        juce::Random random(3);
        while (! done)
        {
            for (auto* p : effect.getParamArray())
                p->setValue(random.nextFloat());
            std::this_thread::yield();
        }
    });
    // Every block after each preparation is checked, the first ones included.
    for (const auto& [r, b] : { std::pair { rate, block }, std::pair { 2.0 * rate, 2 * block } })
    {
        harness.prepare(r, b);
        harness.processBlocks(
            200, [](juce::AudioBuffer<float>& buffer, int index) { Signals::whiteNoise(buffer, index, 0.25f); });
    }
    done = true;
    mover.join();
    EXPECT_EQ(harness.getBlocksRun(), 400);
}
} // namespace

TEST(BuiltInEffectsRealTime, LfoWithTearAllocatesNothingAndStaysClean)
{
    WaveGenProcessor lfo;
    lfo.getParameter(WaveGenProcessor::tearIndex).setParamValue(12.0f);
    runWhileParametersMove(lfo, 48000.0, 512);
}

TEST(BuiltInEffectsRealTime, TremoloAllocatesNothingAndStaysClean)
{
    std::unique_ptr<InternalPlugin> tremolo(InternalPlugin::CreatePluginInstance(TremoloProcessor::typeNumber));
    ASSERT_NE(dynamic_cast<TremoloProcessor*>(tremolo.get()), nullptr);
    dynamic_cast<TremoloProcessor&>(*tremolo).getLFO().getParameter(WaveGenProcessor::tearIndex).setParamValue(12.0f);
    runWhileParametersMove(*tremolo, 44100.0, 256);
}

TEST(BuiltInEffectsRealTime, GainAllocatesNothingAndStaysClean)
{
    std::unique_ptr<InternalPlugin> gain(InternalPlugin::CreatePluginInstance(GainProcessor::typeNumber));
    ASSERT_NE(dynamic_cast<GainProcessor*>(gain.get()), nullptr);
    runWhileParametersMove(*gain, 48000.0, 64);
}

TEST(BuiltInEffectsRealTime, FFTProcessorAllocatesNothingAndStaysClean)
{
    // The second preparation doubles the rate: a new FFT size, taken by the first block without allocating.
    std::unique_ptr<InternalPlugin> fft(InternalPlugin::CreatePluginInstance(FFTProcessor::typeNumber));
    ASSERT_NE(dynamic_cast<FFTProcessor*>(fft.get()), nullptr);
    runWhileParametersMove(*fft, 48000.0, 512);
    EXPECT_EQ(dynamic_cast<FFTProcessor&>(*fft).fftSize.load(), 16384);
}

TEST(BuiltInEffectsRealTime, ModulatedDelaysAllocateNothingAndStayClean)
{
    // The chorus's resamplers retune their anti-alias stages as the moving parameters move the speeds.
    for (int type : { VibratoProcessor::typeNumber, ChorusProcessor::typeNumber, FlangerProcessor::typeNumber })
    {
        SCOPED_TRACE(type);
        std::unique_ptr<InternalPlugin> effect(InternalPlugin::CreatePluginInstance(type));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->getUniqueId(), type);
        runWhileParametersMove(*effect, 48000.0, 512);
    }
}

TEST(BuiltInEffectsRealTime, EqualiserAndCurveDynamicsAllocateNothingAndStayClean)
{
    // Moving parameters move the bands' ramps and the crossovers, so the per-sample paths run too.
    for (int type : { BalvaneEQAP::typeNumber, LumetraAP::typeNumber })
    {
        SCOPED_TRACE(type);
        std::unique_ptr<InternalPlugin> effect(InternalPlugin::CreatePluginInstance(type));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->getUniqueId(), type);
        runWhileParametersMove(*effect, 48000.0, 512);
    }
}

TEST(BuiltInEffectsRealTime, ModulatedDelaysComeBackToCleanSilenceAfterLoudNoise)
{
    // Ten seconds of full-scale noise, then ten of silence: the harness checks each block for non-finite
    // and subnormal samples, and the silence must really come back to zero once the lines have emptied.
    for (int type : { VibratoProcessor::typeNumber, ChorusProcessor::typeNumber, FlangerProcessor::typeNumber })
    {
        SCOPED_TRACE(type);
        std::unique_ptr<InternalPlugin> effect(InternalPlugin::CreatePluginInstance(type));
        ASSERT_NE(effect, nullptr);
        if (type == FlangerProcessor::typeNumber)
            effect->getMidiParam(FlangerProcessor::feedbackIndex)->setParamValue(50.0f);
        EffectHarness harness(*effect);
        harness.prepare(48000.0, 480);
        harness.processBlocks(1000,
                              [](juce::AudioBuffer<float>& b, int index) { Signals::whiteNoise(b, index, 1.0f); });
        float last = 1.0f;
        harness.processBlocks(
            1000, [](juce::AudioBuffer<float>& b, int) { b.clear(); },
            [&last](const juce::AudioBuffer<float>& b, int) { last = b.getMagnitude(0, b.getNumSamples()); });
        EXPECT_EQ(last, 0.0f);
    }
}
