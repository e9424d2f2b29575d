/*
 * Checks an exchange in which one side publishes snapshots and a fixed number of readers, each
 * with its own index, take the latest one. A reader's snapshot has to stay alive until that reader
 * takes again, even when newer ones have been published. The snapshots count themselves and carry
 * a marker, so the tests can see both a leak and a snapshot destroyed too early.
 */
#include "framework/util/MultiReaderSnapshotExchange.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
std::atomic<int> liveSnapshots { 0 };

struct Snapshot
{
    explicit Snapshot(int v) : value(v) { ++liveSnapshots; }
    ~Snapshot()
    {
        // Spoils the marker, so that a reader still looking at a destroyed snapshot has a chance
        // of noticing.
        canary = 0;
        --liveSnapshots;
    }
    int value;
    int canary = 0x5eed;
};
} // namespace

TEST(MultiReaderSnapshotExchange, EachReaderKeepsWhatItTookUntilItTakesAgain)
{
    {
        MultiReaderSnapshotExchange<Snapshot, 2> exchange;
        EXPECT_EQ(exchange.acquire(0), nullptr);
        exchange.publish(std::make_unique<Snapshot>(1));
        EXPECT_EQ(exchange.acquire(0)->value, 1);
        EXPECT_EQ(exchange.acquire(1)->value, 1);

        exchange.publish(std::make_unique<Snapshot>(2));
        // Publishing alone doesn't move a reader: getHeld() still gives 1 until the next
        // acquire().
        EXPECT_EQ(exchange.getHeld(0)->value, 1);
        EXPECT_EQ(exchange.acquire(0)->value, 2);
        // Reader 1 still holds the first: it stays until reader 1 moves on.
        exchange.reclaim();
        EXPECT_EQ(exchange.getNumRetired(), 1u);
        EXPECT_EQ(exchange.getHeld(1)->canary, 0x5eed);
        EXPECT_EQ(exchange.acquire(1)->value, 2);
        exchange.reclaim();
        EXPECT_EQ(exchange.getNumRetired(), 0u);
        EXPECT_EQ(liveSnapshots.load(), 1);
    }
    // Checked after the inner block, because the exchange must be destroyed before the snapshot it
    // still has is freed.
    EXPECT_EQ(liveSnapshots.load(), 0);
}

TEST(MultiReaderSnapshotExchange, ConcurrentPublishingNeverFreesWhatAReaderHolds)
{
    {
        MultiReaderSnapshotExchange<Snapshot, 3> exchange;
        // Published before the readers start, since acquire() gives null until then and they use
        // the result unchecked.
        exchange.publish(std::make_unique<Snapshot>(0));
        std::atomic<bool> stop { false };
        std::atomic<int> damaged { 0 }, backwards { 0 };

        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r)
            readers.emplace_back([&, r] {
                int last = -1;
                while (! stop)
                {
                    auto* s = exchange.acquire(r);
                    if (s->canary != 0x5eed)
                        ++damaged;
                    // Seeing the same value again is fine, as a reader may run faster than the
                    // publisher; a smaller one is not.
                    if (s->value < last)
                        ++backwards;
                    last = s->value;
                }
            });

        for (int i = 1; i < 20000; ++i)
        {
            exchange.publish(std::make_unique<Snapshot>(i));
            // No reclaim() is called here, so publishing itself has to free old snapshots to stay
            // within this bound.
            EXPECT_LE(liveSnapshots.load(), 8);
        }
        stop = true;
        for (auto& t : readers)
            t.join();
        EXPECT_EQ(damaged.load(), 0);
        EXPECT_EQ(backwards.load(), 0);
    }
    EXPECT_EQ(liveSnapshots.load(), 0);
}
