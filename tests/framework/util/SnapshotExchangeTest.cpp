/*
 * Checks an exchange that hands the latest published snapshot to a single reader. The reader
 * passes a function to acquire(), which runs when the reader moves to a newer snapshot and can
 * carry state over from the one it is leaving. Both snapshots must therefore be alive during that
 * call. Snapshots count themselves and carry a marker, so the tests can tell how many exist and
 * notice one destroyed too early.
 */
#include "framework/util/SnapshotExchange.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
std::atomic<int> liveSnapshots { 0 };

struct Snapshot
{
    explicit Snapshot(int v) : value(v) { ++liveSnapshots; }
    ~Snapshot()
    {
        canary = 0;
        --liveSnapshots;
    }
    int value;
    std::atomic<int> carried { 0 };
    int canary = 0x5eed;
};
} // namespace

TEST(SnapshotExchange, ReaderSeesTheLatestAndCarriesStateAcross)
{
    SnapshotExchange<Snapshot> exchange;
    const auto noSwitch = [](Snapshot&, Snapshot*) {};
    EXPECT_EQ(exchange.acquire(noSwitch), nullptr);

    exchange.publish(std::make_unique<Snapshot>(1));
    int switches = 0;
    const auto carry = [&switches](Snapshot& next, Snapshot* previous) {
        ++switches;
        // The first snapshot has no predecessor, so previous is null and the count starts at 0.
        next.carried = previous != nullptr ? previous->carried + 1 : 0;
    };
    EXPECT_EQ(exchange.acquire(carry)->value, 1);
    EXPECT_EQ(exchange.acquire(carry)->value, 1);
    // The second acquire() found nothing new, so it returned the same snapshot without calling the
    // function.
    EXPECT_EQ(switches, 1);

    exchange.publish(std::make_unique<Snapshot>(2));
    exchange.publish(std::make_unique<Snapshot>(3));
    EXPECT_EQ(liveSnapshots.load(), 2) << "the one the reader holds stays, the skipped one is freed";
    auto* s = exchange.acquire(carry);
    EXPECT_EQ(s->value, 3);
    // Snapshot 2 was never taken, so 3 follows 1 directly: 0 + 1 = 1.
    EXPECT_EQ(s->carried.load(), 1);

    exchange.publish(std::make_unique<Snapshot>(4));
    // Snapshot 3, which the reader holds, and the new 4; snapshot 1 is gone by now.
    EXPECT_EQ(liveSnapshots.load(), 2);
}

TEST(SnapshotExchange, ConcurrentPublishingNeverFreesWhatTheReaderHolds)
{
    {
        SnapshotExchange<Snapshot> exchange;
        // Needed before the reader starts, since it uses the result of acquire() without a null
        // check.
        exchange.publish(std::make_unique<Snapshot>(0));
        std::atomic<bool> stop { false };
        std::atomic<int> damaged { 0 }, backwards { 0 };

        std::thread reader([&] {
            int last = -1;
            while (! stop)
            {
                auto* s = exchange.acquire([&damaged](Snapshot& next, Snapshot* previous) {
                    if (previous != nullptr && previous->canary != 0x5eed)
                        ++damaged;
                    // Writes to the new snapshot during the switch, so the publisher must not free
                    // it at that point either.
                    next.carried = next.value;
                });
                if (s->canary != 0x5eed)
                    ++damaged;
                if (s->value < last)
                    ++backwards;
                last = s->value;
            }
        });

        for (int i = 1; i < 20000; ++i)
        {
            exchange.publish(std::make_unique<Snapshot>(i));
            // Bounds the backlog while both threads run: skipped snapshots have to be freed as
            // publishing goes on, not at the end.
            EXPECT_LE(liveSnapshots.load(), 4);
        }
        stop = true;
        reader.join();
        EXPECT_EQ(damaged.load(), 0);
        EXPECT_EQ(backwards.load(), 0);
    }
    EXPECT_EQ(liveSnapshots.load(), 0);
}
