/*
 * Checks a queue of floats and then a pair of functions that copy audio blocks into and out of a
 * ring buffer. The queue tests mostly write consecutive numbers, so a lost, repeated or misplaced
 * value shows up as a wrong number. One place of the queue's size stays unused: a new queue holds
 * 999 values and reports room against its total size minus one. One test runs a writer thread
 * against a reader on the test's own thread and joins the writer before the final checks; the rest
 * use a single thread.
 */
#include "framework/util/LockFreeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
// Consecutive values from first on: ramp(3, 5.0f) gives 5, 6, 7. Each value names its place in the
// stream, so comparing two ramps checks order and completeness together.
std::vector<float> ramp(int n, float first = 0.0f)
{
    std::vector<float> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), first);
    return v;
}

// Empties the queue with one read sized by getNumReady(), so it returns what was waiting at that
// moment, in order; an empty queue gives an empty vector.
std::vector<float> drain(LockFreeQueue& queue)
{
    std::vector<float> out(static_cast<size_t>(queue.getNumReady()));
    queue.readFrom(out.data(), static_cast<int>(out.size()));
    return out;
}
} // namespace

TEST(LockFreeQueue, ABlockOfCapacityOrMoreKeepsItsNewestCapacityMinusOne)
{
    // 1000 is the smallest block that no longer fits: value 0 goes and 1 to 999 stay. Of 3000
    // values, 2001 to 2999 stay.
    for (int n : { 1000, 3000 })
    {
        LockFreeQueue queue;
        const auto block = ramp(n);
        queue.writeTo(block.data(), n);
        EXPECT_EQ(drain(queue), ramp(999, static_cast<float>(n - 999))) << n;
    }
}

TEST(LockFreeQueue, AFullerQueueTakesTheOldestValuesOfABlockAndDropsTheRest)
{
    LockFreeQueue queue;
    const auto first = ramp(900);
    const auto second = ramp(200, 900.0f);
    // 900 waiting values leave 99 free places, so the next block contributes 900 to 998 and loses
    // 999 to 1099. Values already waiting are not overwritten, unlike the single oversized block
    // above, which loses its oldest values.
    queue.writeTo(first.data(), 900);
    queue.writeTo(second.data(), 200);
    EXPECT_EQ(drain(queue), ramp(999));

    queue.writeTo(second.data(), 200); // empty again: accepted whole
    EXPECT_EQ(drain(queue), second);
}

TEST(LockFreeQueue, ReadFromCopiesOnlyWhatIsWaiting)
{
    LockFreeQueue queue;
    const auto block = ramp(4, 1.0f);
    queue.writeTo(block.data(), 4);
    // The -1 filler isn't in the block, so the six places after the four values show that the read
    // left them alone although 10 were asked for.
    std::vector<float> out(10, -1.0f);
    queue.readFrom(out.data(), 10);
    EXPECT_EQ(out, (std::vector<float> { 1, 2, 3, 4, -1, -1, -1, -1, -1, -1 }));
    EXPECT_EQ(queue.getNumReady(), 0);
}

TEST(LockFreeQueue, ReadToArrayWrapsTheCallersRingAndDropsTheOldestOverflow)
{
    struct Case
    {
        int waiting;
        int writePos;
        int expectedStored;
        int firstPosition;
        float firstValue;
    };
    // Each case gives the number waiting, the start position in the caller's ring, the count
    // returned, and the place and value of the first stored sample.
    for (auto c : { Case { 1500, 0, 1000, 0, 500.0f }, // more than the ring holds: 500 oldest dropped
                    Case { 20, 990, 20, 990, 0.0f },   // 10 at 990..999, 10 at 0..9
                    Case { 20, 1000, 20, 0, 0.0f },    // a position at the end continues at the start
                    Case { 0, 5, 0, 0, -1.0f }, Case { 20, -1, 0, 0, -1.0f } })
    {
        LockFreeQueue queue;
        // Enlarged so that 1500 values can wait at once; a new queue would keep 999 of them and
        // the first case could not overflow the ring.
        queue.setTotalSize(2000);
        const auto block = ramp(c.waiting);
        queue.writeTo(block.data(), c.waiting);

        juce::Array<float> ring;
        // The ring's length is its number of elements, so it is filled before the call; -1 marks
        // places that nothing was stored in.
        ring.insertMultiple(0, -1.0f, 1000);
        EXPECT_EQ(queue.readToArray(&ring, c.writePos), c.expectedStored) << c.waiting << "@" << c.writePos;
        // This also serves the cases that store nothing, where the loop below doesn't run: place 0
        // must still hold -1.
        EXPECT_EQ(ring[c.firstPosition], c.firstValue);
        for (int i = 0; i < c.expectedStored; ++i)
        {
            // For 20 values from position 990, i = 9 is place 999 and i = 10 is place 0.
            ASSERT_EQ(ring[(c.firstPosition + i) % 1000], c.firstValue + static_cast<float>(i)) << i;
        }
        // A negative position is refused without consuming anything, so the 20 values are still
        // waiting; an accepted read leaves the queue empty, even when it discards 500 values.
        EXPECT_EQ(queue.getNumReady(), c.writePos >= 0 ? 0 : c.waiting);
    }
}

TEST(LockFreeQueue, SetTotalSizeEmptiesAndKeepsAtLeast1000Places)
{
    LockFreeQueue queue;
    const auto block = ramp(50);
    queue.writeTo(block.data(), 50);
    // Resizing discards the 50 waiting values, so the block below meets an empty queue and can use
    // all 1023 places.
    queue.setTotalSize(1024);
    EXPECT_EQ(queue.getNumReady(), 0);
    EXPECT_EQ(queue.getTotalSize(), 1024);

    const auto big = ramp(1023);
    queue.writeTo(big.data(), 1023);
    EXPECT_EQ(drain(queue), big);

    // With 16 asked for, 15 values can wait: of the 50 written, 35 to 49 remain.
    queue.setTotalSize(16);
    queue.writeTo(block.data(), 50);
    EXPECT_EQ(drain(queue), ramp(15, 35.0f));
}

TEST(LockFreeQueue, TwoThreadsDeliverEveryValueInOrderWhileThereIsRoom)
{
    // The writer only writes a block once there is room for it (the reader can only add room), so every
    // value must arrive, in order; a full queue's drops are covered above.
    LockFreeQueue queue;
    // 2097152 is below 2^24, up to which a float holds each whole number exactly, so comparing
    // with == is valid.
    constexpr int total = 1 << 21; // exact in float
    // 37 doesn't divide the queue's size, so blocks meet its end at shifting offsets. It doesn't
    // divide total either: the last block has 29 values.
    constexpr int blockSize = 37;
    std::atomic<bool> writerDone { false };
    // Lets the writer leave its loop when the reader gives up early; otherwise it could wait for
    // room for ever and join() would not return.
    std::atomic<bool> readerDone { false };

    std::thread writer([&] {
        std::vector<float> block(blockSize);
        for (int next = 0; next < total && ! readerDone;)
        {
            const auto n = std::min(blockSize, total - next);
            // The one unused place has to be subtracted. With a size of 1000 the writer waits
            // while more than 962 values are ready; without the subtraction a full block could
            // lose its last value.
            if (queue.getTotalSize() - 1 - queue.getNumReady() < n)
            {
                std::this_thread::yield();
                continue;
            }
            for (int i = 0; i < n; ++i)
                block[static_cast<size_t>(i)] = static_cast<float>(next + i);
            queue.writeTo(block.data(), n);
            next += n;
        }
        writerDone = true;
    });

    juce::Array<float> ring;
    ring.insertMultiple(0, 0.0f, 1024); // holds all that can wait, so nothing is discarded
    int position = 0;
    // The next value due, which is also the number of values checked so far.
    float expected = 0.0f;
    bool inOrder = true;
    while (expected < static_cast<float>(total) && inOrder)
    {
        const auto stored = queue.readToArray(&ring, position);
        // The increment happens on a mismatch too, so the failure message below subtracts 1 to
        // name the value that was due.
        for (int i = 0; i < stored && inOrder; ++i)
            inOrder = ring[(position + i) % 1024] == expected++;
        // Moved on after the check, which still needs the position where this read began.
        position = (position + stored) % 1024;
        // Ends the test if values were lost, when expected would never reach total. writerDone is
        // read before the count: it is set after the last write, so an empty queue seen afterwards
        // stays empty.
        if (stored == 0 && writerDone && queue.getNumReady() == 0)
            break;
    }
    // Must come before join(), since after a failed check the writer may still be waiting for
    // room.
    readerDone = true;
    writer.join();
    EXPECT_TRUE(inOrder) << "value " << expected - 1.0f << " out of order";
    EXPECT_EQ(expected, static_cast<float>(total));
}

TEST(CircularBuffer, CopiesWrapAtTheRingsEndAndStayInside)
{
    juce::AudioBuffer<float> ring(2, 8);
    ring.clear();
    juce::AudioBuffer<float> block(1, 3);
    for (int i = 0; i < 3; ++i)
        block.setSample(0, i, static_cast<float>(i + 1));

    // From position 6 in a ring of 8, the three samples go to 6, 7 and 0.
    CopyToCircularBuffer(&ring, 6, &block);
    EXPECT_EQ(ring.getSample(0, 6), 1.0f);
    EXPECT_EQ(ring.getSample(0, 7), 2.0f);
    EXPECT_EQ(ring.getSample(0, 0), 3.0f);
    EXPECT_EQ(ring.getSample(1, 6), 0.0f) << "only the common channels are copied";

    CopyToCircularBuffer(&ring, 8, &block); // the ring's length wraps to 0
    EXPECT_EQ(ring.getSample(0, 0), 1.0f);

    juce::AudioBuffer<float> out(2, 3);
    out.clear();
    // Places 0 to 2 now hold 1, 2, 3 and place 7 still holds 2 from the first copy, so reading
    // from 7 gives 2, 1, 2.
    CopyFromCircularBuffer(&out, &ring, 7);
    EXPECT_EQ(out.getSample(0, 0), 2.0f);
    EXPECT_EQ(out.getSample(0, 1), 1.0f);
    EXPECT_EQ(out.getSample(0, 2), 2.0f);

    // Reading is stricter than writing: a start equal to the ring's length is refused here and
    // leaves the target as it was, while the write above wrapped it to 0.
    for (int outside : { 8, 9, -1 })
    {
        juce::AudioBuffer<float> untouched(2, 3);
        untouched.clear();
        untouched.setSample(0, 0, 42.0f);
        CopyFromCircularBuffer(&untouched, &ring, outside);
        EXPECT_EQ(untouched.getSample(0, 0), 42.0f) << outside;
    }
}

TEST(CircularBuffer, ABlockLongerThanTheRingWrapsAgainWithoutOverrun)
{
    // 20 samples into a ring of 8: the newest 8 remain, each where its position modulo 8 falls.
    juce::AudioBuffer<float> ring(1, 8);
    juce::AudioBuffer<float> block(1, 20);
    for (int i = 0; i < 20; ++i)
        block.setSample(0, i, static_cast<float>(i));
    CopyToCircularBuffer(&ring, 3, &block);
    // Sample 12 falls at (3 + 12) % 8 = 7 and sample 19 at 6, so these eight checks cover the
    // whole ring.
    for (int i = 12; i < 20; ++i)
        EXPECT_EQ(ring.getSample(0, (3 + i) % 8), static_cast<float>(i));

    juce::AudioBuffer<float> out(1, 20);
    // A target longer than the ring receives its content repeatedly: from 5, the fourth sample is
    // place 0 and the ninth is place 5 again.
    CopyFromCircularBuffer(&out, &ring, 5);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(out.getSample(0, i), ring.getSample(0, (5 + i) % 8));
}

TEST(CircularBuffer, TheGainRampContinuesAcrossTheWrap)
{
    juce::AudioBuffer<float> ring(1, 4);
    ring.clear();
    juce::AudioBuffer<float> block(1, 4);
    for (int i = 0; i < 4; ++i)
        block.setSample(0, i, 1.0f);
    // The gain rises by 1/4 per sample over the whole block and stops short of the end gain.
    // Places 2 and 3 get 0 and 0.25; a ramp begun afresh at the wrap would put 0 at place 0
    // instead of 0.5.
    CopyToCircularBuffer(&ring, 2, &block, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(ring.getSample(0, 2), 0.0f);
    EXPECT_FLOAT_EQ(ring.getSample(0, 3), 0.25f);
    EXPECT_FLOAT_EQ(ring.getSample(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(ring.getSample(0, 1), 0.75f);
}
