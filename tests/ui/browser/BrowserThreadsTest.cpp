// Merges on two threads into a shown result tree while the message thread clicks and clears.
#include "BrowserFixture.h"

#include <atomic>
#include <thread>

using BrowserThreads = BrowserTest;

TEST_F(BrowserThreads, TwoMergingThreadsMeetClicksAndClearsWithoutWaitingOnEachOther)
{
    auto& panel = openLayout();
    // Each thread makes 500 merges, 1000 in all; the limit on refreshes at the end is derived from
    // this.
    constexpr int perThread = 500;
    std::atomic<int> finished { 0 };

    std::thread online([&] {
        for (int i = 0; i < perThread; ++i)
        {
            // Taken for each merge, not for the whole loop, so the other threads get their turn in
            // between.
            const juce::ScopedLock sl(SearchLayout::searchLock);
            panel.addPresetResultToPack("Pack " + juce::String(i % 7),
                                        item({ { "id", i }, { "name", "Online " + juce::String(i) } }), true);
        }
        ++finished;
    });
    std::thread local([&] {
        for (int i = 0; i < perThread; ++i)
        {
            if (i % 50 == 0)
                panel.addPackResult(item({ { "name", "Pack " + juce::String(i % 9) }, { "id", 1000 + i } }, "pack"));
            else
                panel.addPresetResultToPack("Pack " + juce::String(i % 5),
                                            item({ { "name", "Local " + juce::String(i) }, { "tags", "a, b" } }),
                                            false);
        }
        ++finished;
    });

    int turns = 0;
    while (finished.load() < 2)
    {
        pump(5);
        // Clearing may have emptied the columns, so the count is checked before a card or row is
        // fetched.
        if (packs().getNumCards() > 1)
            cols().mouseDown(eventOn(*packs().getCard(1), { 10, 10 }));
        if (rows().getNumRows() > 0)
            cols().mouseDown(eventOn(*rows().getRow(0), { 40, 10 }));
        // Every fortieth turn, tree and columns are emptied under one lock, so no merge can slip
        // in between.
        if (++turns % 40 == 0)
        {
            const juce::ScopedLock sl(SearchLayout::searchLock);
            panel.getResults().removeAllChildren(nullptr);
            panel.getResults().removeAllProperties(nullptr);
            packs().clear();
            rows().clear();
        }
        for (int i = 0; i < rows().getNumRows(); ++i)
            render(*rows().getRow(i));
    }
    // Both threads must be joined before the locals they captured go away.
    online.join();
    local.join();
    pump(100);
    settle();

    // The limit is 2 x 500 / 10 = 100 refreshes for 1000 merges.
    EXPECT_LT(cols().getNumTreeRefreshes(), 2 * perThread / 10) << "one refresh for many merges";
    EXPECT_GT(cols().getNumTreeRefreshes(), 0);
    EXPECT_GT(packs().getNumCards(), 0);
}
