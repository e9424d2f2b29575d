/*
 * Checks that the scheduler groups nodes into layers so that a node comes after everything it
 * depends on, and that it reports cycles. Dependencies are only collected by addDependency;
 * rebuild, given the node count, turns them into layers and returns whether the graph is acyclic.
 * The first test runs a table of graphs on fresh schedulers, the second reuses one scheduler to
 * follow removal and clearing.
 */
#include "dsp/RenderScheduler.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using Layers = std::vector<std::vector<int>>;

Layers layersOf(const RenderScheduler& scheduler)
{
    Layers layers;
    for (int i = 0; i < scheduler.getNumLayers(); ++i)
        layers.push_back(scheduler.getLayer(i));
    return layers;
}
} // namespace

TEST(RenderScheduler, LayersFollowTheDependencies)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> dependencies; // node, depends on
        int count;
        Layers layers;
        bool acyclic;
    };
    // Layers are compared exactly, so the ascending order inside each one counts too. In the
    // diamond, 1 and 2 wait only for 0 and share a layer, while 3 waits for both. A cycle puts
    // even uninvolved nodes into the single fallback layer.
    const std::vector<Case> cases {
        { "no dependencies", {}, 3, { { 0, 1, 2 } }, true },
        { "a chain", { { 1, 0 }, { 2, 1 } }, 3, { { 0 }, { 1 }, { 2 } }, true },
        { "a diamond", { { 1, 0 }, { 2, 0 }, { 3, 1 }, { 3, 2 } }, 4, { { 0 }, { 1, 2 }, { 3 } }, true },
        { "a cycle falls back to one layer", { { 0, 1 }, { 1, 0 } }, 2, { { 0, 1 } }, false },
        { "a cycle beside free nodes", { { 1, 2 }, { 2, 1 } }, 4, { { 0, 1, 2, 3 } }, false },
        { "a node on itself is no dependency", { { 4, 4 } }, 5, { { 0, 1, 2, 3, 4 } }, true },
        { "a repeated dependency counts once", { { 1, 0 }, { 1, 0 } }, 2, { { 0 }, { 1 } }, true },
        { "a node beyond the count is ignored", { { 1, 7 }, { 2, 0 } }, 3, { { 0, 1 }, { 2 } }, true },
        { "a negative node is ignored", { { 0, -1 }, { -2, 1 } }, 2, { { 0, 1 } }, true },
        { "no nodes", { { 1, 0 } }, 0, {}, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderScheduler scheduler;
        for (const auto& [node, on] : c.dependencies)
            scheduler.addDependency(node, on);
        EXPECT_EQ(scheduler.rebuild(c.count), c.acyclic);
        EXPECT_EQ(scheduler.getHasCycle(), ! c.acyclic);
        EXPECT_EQ(scheduler.getNodeCount(), c.count);
        EXPECT_EQ(layersOf(scheduler), c.layers);
    }
}

TEST(RenderScheduler, RemovingAndClearingUndoDependencies)
{
    RenderScheduler scheduler;
    scheduler.addDependency(1, 0);
    scheduler.addDependency(2, 1);
    scheduler.removeDependency(2, 1);
    scheduler.removeDependency(2, 5); // never there
    EXPECT_TRUE(scheduler.rebuild(3));
    // Without its dependency node 2 moves up beside node 0.
    EXPECT_EQ(layersOf(scheduler), (Layers { { 0, 2 }, { 1 } }));

    // This closes a loop with the remaining dependency of 1 on 0.
    scheduler.addDependency(0, 1);
    EXPECT_FALSE(scheduler.rebuild(3));
    // Clearing drops the last result along with the dependencies: flag and layers are checked
    // before the next rebuild, which then succeeds because the loop is gone.
    scheduler.clear();
    EXPECT_FALSE(scheduler.getHasCycle());
    EXPECT_EQ(scheduler.getNumLayers(), 0);
    EXPECT_TRUE(scheduler.rebuild(2));
    EXPECT_EQ(layersOf(scheduler), (Layers { { 0, 1 } }));

    // Just one layer exists now, so -1 and 1 lie directly outside the range on either side; both
    // must give an empty layer.
    EXPECT_TRUE(scheduler.getLayer(-1).empty());
    EXPECT_TRUE(scheduler.getLayer(1).empty());
}
