/*
 * Runs audio blocks on the test thread while a second thread moves parameters, so that the two
 * meet at arbitrary points. Each test starts its thread, renders a fixed number of blocks, then
 * sets the atomic flag done and joins, because a thread that is still joinable must not be
 * destroyed.
 */
#include "effects/stutter/StutterRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(StutterThreads, PositionChangesFromAnotherThreadMeetTheAudioThreadSafely)
{
    StutterRig rig;
    rig.noise(StutterRig::measure / 4);
    auto& position = rig.param(StutterProcessor::grainPositionIndex);

    std::atomic<bool> done { false };
    std::thread editor([&] {
        juce::Random random(3);
        while (! done.load())
        {
            position.setValueNotifyingHost(random.nextFloat());
            (void) rig.stutter.getGrainStart();
            (void) rig.stutter.getGrainReadPosition();
            std::this_thread::yield();
        }
    });
    // Gathered over the blocks and checked once after the join. The grid is an eighth of the
    // measure: 88200 / 8 = 11025, so the allowed starts run from 0 in steps of 11025 up to 77175.
    bool onGrid = true;
    for (int b = 0; b < 400; ++b)
    {
        rig.noise(StutterRig::block);
        const int start = rig.stutter.getGrainStart();
        onGrid = onGrid && start % 11025 == 0 && start >= 0 && start < StutterRig::measure;
    }
    done = true;
    editor.join();
    EXPECT_TRUE(onGrid);
}

TEST(StutterThreads, EveryParameterMovingFromAnotherThreadAllocatesNothingAcrossARatesChange)
{
    // The harness checks every block after each preparation, the first ones included, for allocations and
    // for clean samples.
    StutterProcessor stutter;
    EffectHarness harness(stutter);
    stutter.dynamicsEnabled = true;
    std::atomic<bool> done { false };
    std::thread mover([&] {
        juce::Random random(5);
        while (! done.load())
        {
            for (auto* p : stutter.getParamArray())
                p->setValueNotifyingHost(random.nextFloat());
            std::this_thread::yield();
        }
    });
    for (const auto& [rate, block] : { std::pair { 44100.0, 256 }, std::pair { 96000.0, 1024 } })
    {
        harness.prepare(rate, block);
        harness.processBlocks(300, [](juce::AudioBuffer<float>& b, int k) { Signals::whiteNoise(b, k, 0.25f); });
    }
    done = true;
    mover.join();
    // The count runs on across the second preparation: 300 + 300 = 600.
    EXPECT_EQ(harness.getBlocksRun(), 600);
}
