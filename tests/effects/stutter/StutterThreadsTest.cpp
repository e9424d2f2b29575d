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
