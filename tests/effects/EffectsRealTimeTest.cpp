// The built-in effects under the harness's per-block checks, while another thread moves their parameters
// as an editor or a host would.
#include "effects/modulation/TremoloProcessor.h"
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
