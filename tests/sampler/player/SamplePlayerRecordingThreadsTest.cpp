// The recorder with a real audio thread beside the message thread: what each block costs in allocations
// while recording, overdubbing and folding, and the presses of the screens during a recording.
#include "sampler/player/RecorderTestKit.h"

#include "support/AllocationCounter.h"

#include <atomic>
#include <functional>
#include <thread>

namespace
{
// Runs ramp blocks on its own thread, counting allocations after the first block. It runs only the blocks
// it is allowed, so that where a recording stands when a press lands does not depend on how the machine
// schedules the two threads: a free-running thread on a loaded machine can pass a bar, or fill the whole
// reserve, while the message thread waits for its turn.
struct AudioThread
{
    explicit AudioThread(RecorderTest& t) : test(t)
    {
        worker = std::thread([this] {
            test.feed(RecorderTest::block);
            AllocationCounter::Scope counting;
            while (! stopping.load())
            {
                if (blocks.load() < allowed.load())
                {
                    test.feed(RecorderTest::block);
                    blocks.fetch_add(1);
                }
                std::this_thread::yield();
            }
            allocations = counting.count();
        });
    }

    // Lets exactly n more blocks run and waits for them, delivering messages meanwhile. The press, if any,
    // is made on the message thread while those blocks run.
    void runBlocks(int n, const std::function<void()>& press = {})
    {
        const int target = allowed.fetch_add(n) + n;
        if (press)
            press();
        EXPECT_TRUE(RecorderTest::pumpUntil([&] { return blocks.load() >= target; }, 20000));
    }

    // Runs blocks a few at a time, delivering messages, until done holds.
    bool runUntil(const std::function<bool()>& done)
    {
        return RecorderTest::pumpUntil([&] {
            if (done())
                return true;
            if (blocks.load() >= allowed.load())
                allowed.fetch_add(8);
            return false;
        });
    }

    size_t stop()
    {
        stopping = true;
        worker.join();
        return allocations;
    }

    RecorderTest& test;
    std::thread worker;
    std::atomic<bool> stopping { false };
    std::atomic<int> allowed { 0 };
    std::atomic<int> blocks { 0 };
    size_t allocations = 1;
};
} // namespace

TEST_F(RecorderTest, NoBlockAllocatesWhileRecordingFoldingOrStacking)
{
    startRecording(SamplePlayer::Loop);
    AudioThread audio(*this);
    audio.runBlocks(600); // past one measure, so that the length has grown
    player.stopRecording();
    EXPECT_TRUE(audio.runUntil([&] { return ! player.isFinishingRecording(); }));
    audio.runBlocks(4);
    player.setStacking(true, true);
    audio.runBlocks(50);
    player.setStacking(false, false);
    audio.runBlocks(10);
    EXPECT_EQ(audio.stop(), 0u);
    // The audio thread records on while the stop is asked for: whole measures, however many.
    const int length = (int) player.clipLength();
    EXPECT_GT(length, 0);
    EXPECT_EQ(length % measure, 0);
}

TEST_F(RecorderTest, ScreenPressesDuringARecordingMeetTheAudioThreadSafely)
{
    auto& record = *player.getMidiParam(SamplePlayer::recordParam);
    auto& stack = *player.getMidiParam(SamplePlayer::stackParam);
    for (auto mode : { SamplePlayer::OneShot, SamplePlayer::Loop })
    {
        player.setPlayMode(mode);
        record.setParamValue(1.0f);
        ASSERT_TRUE(player.isRecording());
        AudioThread audio(*this);
        audio.runBlocks(20);
        audio.runBlocks(5, [&] { stack.setParamValue(1.0f); });
        audio.runBlocks(400, [&] {
            stack.setParamValue(0.0f);
            stack.setParamValue(1.0f);
        });
        // Outside loop mode the stop; in loop mode the stop at the next bar, still a few hundred blocks on.
        audio.runBlocks(5, [&] { record.setParamValue(0.0f); });
        if (mode == SamplePlayer::Loop)
        {
            EXPECT_TRUE(player.isRecording());
            EXPECT_TRUE(player.isStopAtBar());
            player.stopRecording();
        }
        EXPECT_TRUE(audio.runUntil([&] { return ! player.isFinishingRecording(); }));
        audio.runBlocks(20);
        EXPECT_TRUE(player.isStacking()) << mode;
        audio.stop();
        EXPECT_FALSE(player.isRecording());
        player.clear();
        render();
    }
}
