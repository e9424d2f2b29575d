/*
 * Runs the deck's audio processing while a second thread writes parameters and mouse state. In the
 * first test the test thread plays the blocks and a helper presses the cut buttons, with
 * allocations counted around each later block. In the second the roles are swapped and the helper
 * plays the deck. An atomic flag ends the loops, and the helper is joined before the final state
 * is read.
 */
#include "support/AllocationCounter.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/DeckFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using P = Turntable::Param;

TEST(TurntableThreads, CutButtonPressesFromAnotherThreadAllocateNothingOnTheAudioThread)
{
    VantorelProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    // These blocks run before any counting, so what the first blocks allocate once is left out of
    // the total.
    for (int b = 0; b < 4; ++b)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
    }

    auto& manager = processor.getTurntableManager();
    std::atomic<bool> done { false };
    std::thread presser([&] {
        for (int i = 0; i < 1000; ++i)
        {
            auto& button = manager.getCutButton(i % TurntableManager::numCutButtons);
            button.setParamValue(1.0f);
            button.setParamValue(0.0f);
            if (i % 50 == 0)
                std::this_thread::yield();
        }
        done = true;
    });

    size_t allocations = 0;
    int blocks = 0;
    // Plays at least 50 blocks even if the presser finishes at once.
    while (! done.load() || blocks < 50)
    {
        buffer.clear();
        AllocationCounter::Scope scope;
        processor.processBlock(buffer, midi);
        allocations += scope.count();
        ++blocks;
    }
    presser.join();
    for (int b = 0; b < 2; ++b) // the presses of the last block may have come after its start
    {
        buffer.clear();
        AllocationCounter::Scope scope;
        processor.processBlock(buffer, midi);
        allocations += scope.count();
    }
    EXPECT_EQ(allocations, 0u) << blocks << " blocks";
    EXPECT_EQ(manager.getSavedCrossfade(), -1.0) << "every press was released";
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// The fields and parameters that screens move while the deck plays (run under ThreadSanitizer too).
TEST(TurntableThreads, TheMessageThreadMovesSlicesSyncAndTheMouseWhileTheDeckPlays)
{
    DeckFixture f;
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        while (! stop.load())
            f.run();
    });

    juce::Random random(3);
    for (int i = 0; i < 400; ++i)
    {
        auto& slice = f.param(static_cast<P>(Turntable::firstSliceParam + random.nextInt(Turntable::numSlices)));
        slice.setParamValue(1.0f);
        f.param(P::syncParam).setParamValue(random.nextBool() ? 1.0f : 0.0f);
        f.deck->setMouseScratching(random.nextBool());
        // nextFloat stays below 1, so the scratch value runs from -2 to just under 2.
        f.deck->setMouseScratch(random.nextFloat() * 4.0f - 2.0f);
        f.deck->setMeasurePhase(random.nextFloat());
        slice.setParamValue(0.0f);
        if (i % 20 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    audio.join();

    // The last random choice may have left scratching on. Calling run from this thread is fine
    // now, as the audio thread has been joined.
    f.deck->setMouseScratching(false);
    f.run(60);
    EXPECT_TRUE(std::isfinite(f.deck->getLastSpeed()));
    EXPECT_FALSE(f.deck->isResyncPending());
}
