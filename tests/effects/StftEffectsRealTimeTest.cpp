// The widener, the vocoder and the ring modulator under the harness's per-block checks, while another
// thread moves their parameters as an editor or a host would.
#include "effects/ringmod/RingModProcessor.h"
#include "effects/stereo/StereoizerProcessor.h"
#include "effects/vocoder/Vocoder.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// Three effects each run under two preparations, and each preparation processes 100 noise blocks
// and then 20 more without a fill. That is 2 * 120 = 240 blocks per effect.
TEST(StftEffectsRealTime, ParametersMovedFromAnotherThreadAllocateNothingAndStayClean)
{
    for (int type : { StereoizerProcessor::typeNumber, Vocoder::typeNumber, RingModProcessor::typeNumber })
    {
        std::unique_ptr<InternalPlugin> effect(InternalPlugin::CreatePluginInstance(type));
        // This check comes before the thread starts, because a fatal assertion returns from the
        // test and destroying a joinable std::thread terminates the program.
        ASSERT_NE(effect, nullptr);
        EffectHarness harness(*effect);
        std::atomic<bool> done { false };
        std::thread mover([&] {
            juce::Random random(type);
            while (! done)
            {
                for (auto* p : effect->getParamArray())
                    p->setValue(random.nextFloat());
                std::this_thread::yield();
            }
        });
        // The mover keeps writing during both preparations too, so a change of rate and block size
        // overlaps with parameter changes.
        for (const auto& [rate, block] : { std::pair { 96000.0, 2048 }, std::pair { 48000.0, 480 } })
        {
            harness.prepare(rate, block);
            harness.processBlocks(
                100, [](juce::AudioBuffer<float>& buffer, int index) { Signals::whiteNoise(buffer, index, 0.25f); });
            harness.processBlocks(20);
        }
        // The mover's loop ends only on this flag, so it must be set before the join. The join in
        // turn comes before the effect and the flag go out of scope, as the thread uses both by
        // reference.
        done = true;
        mover.join();
        EXPECT_EQ(harness.getBlocksRun(), 240) << effect->getName();
    }
}
