// The delay's scene: its tap filters in children of their own, and what older scenes stored instead.
#include "effects/delay/DelayProcessor.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

namespace
{
using P = DelayProcessor;

// Saves one delay to a tree, leaves the tree as it is or edits it into an older shape, loads it
// into a second delay and compares what comes back. State arrives after loadFromTree has returned,
// so load waits for the delay, then for its tap filters, and then lets queued messages through;
// results are read only after that. The older shapes are made by editing the child node named by
// the delay's plug ID.
MidiParam& tapParam(P& d, int tap, int offset) { return *d.getMidiParam(P::tapParam(tap, offset)); }

juce::ValueTree savedRoot(P& d)
{
    juce::ValueTree root("root");
    d.saveToTree(root);
    return root;
}

// An ASSERT here leaves only this helper, not the test that called it.
void load(P& d, juce::ValueTree root)
{
    d.loadFromTree(root);
    ASSERT_TRUE(waitForStateLoad(d));
    for (int t = 0; t < P::numTaps; ++t)
        ASSERT_TRUE(waitForStateLoad(d.getTapFilter(t)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}
} // namespace

TEST(DelayScene, TheTapFiltersRoundTripInTheirOwnChildren)
{
    const TemporaryMakerFolders folders;
    P original;
    // Each tap gets a different change, a type for one and a topology for the other, so filters
    // restored to the wrong tap would show.
    original.getTapFilter(0).setFilterType(HP);
    original.getTapFilter(1).setTopology(LadderFilterType);
    tapParam(original, 0, P::sweepOffset).setParamValue(2000.0f);
    tapParam(original, 1, P::feedbackOffset).setParamValue(40.0f);
    const auto root = savedRoot(original);
    const auto node = root.getChildWithName(original.getPlugID());
    // The filter children count from 0, while parameter names such as "Sweep1" count from 1.
    ASSERT_TRUE(node.getChildWithName("filter0").isValid());
    ASSERT_TRUE(node.getChildWithName("filter1").isValid());

    P loaded;
    load(loaded, root.createCopy());
    EXPECT_EQ(loaded.getTapFilter(0).filter.getFilterType(), (int) HP);
    EXPECT_EQ(loaded.getTapFilter(1).filter.getFilterType(), (int) BP);
    EXPECT_EQ(loaded.getTapFilter(1).filter.getTopologyInForce(), (int) LadderFilterType);
    EXPECT_NEAR(tapParam(loaded, 0, P::sweepOffset).getParamValue(), 2000.0f, 0.5f) << "a stored sweep stays";
    // This sweep was not moved, so the other topology must leave it at its starting value.
    EXPECT_NEAR(tapParam(loaded, 1, P::sweepOffset).getParamValue(), 18000.0f, 1.0f);
    EXPECT_NEAR(tapParam(loaded, 1, P::feedbackOffset).getParamValue(), 40.0f, 1e-3f);
    EXPECT_NEAR(loaded.getMixParam().getParamValue(), 100.0f, 1e-3f);
    EXPECT_EQ(loaded.getTapFilter(0).analyser.getEnabledParam().getParamValue(), 1.0f);
    for (int t = 0; t < 2; ++t)
    {
        auto source = loaded.getSweepSource(t);
        ASSERT_NE(source, nullptr) << "the sweeps' sources come back with the scene";
        EXPECT_EQ(source->getNumLinks(), 1);
        EXPECT_FLOAT_EQ(source->getLink(0).depth, 0.5f);
    }
}

TEST(DelayScene, OlderScenesGetTheLegacyRepairs)
{
    // An older scene: the filters' state in the delay's own node, no sweeps, the wet level as a 0 .. 100
    // "Mix" with a range starting at 0.
    const TemporaryMakerFolders folders;
    P original;
    auto root = savedRoot(original);
    // A ValueTree is a shared handle, so edits to this node change root as well.
    auto node = root.getChildWithName(original.getPlugID());
    for (const char* name : { "filter0", "filter1", "Sweep1", "Sweep2" })
        node.removeChild(node.getChildWithName(name), nullptr);
    juce::ValueTree mix("Mix");
    mix.setProperty("value", 50.0, nullptr);
    node.appendChild(mix, nullptr);
    auto wet = node.getChildWithName("Wet");
    // Without a valid child the old ranges would not be stored and the repair would go untested.
    ASSERT_TRUE(wet.isValid());
    wet.setProperty("UnQ_Prop_CurrentRange_min", 0.0, nullptr);
    wet.setProperty("UnQ_Prop_CurrentRange_max", 100.0, nullptr);
    wet.setProperty("UnQ_Prop_MaxRange_min", 0.0, nullptr);
    wet.setProperty("UnQ_Prop_MaxRange_max", 100.0, nullptr);

    P loaded;
    load(loaded, root);
    for (int t = 0; t < 2; ++t)
    {
        SCOPED_TRACE(t);
        auto& sweep = tapParam(loaded, t, P::sweepOffset);
        // Both taps land on the same value, although new ones start at 3000 and 18000, so the
        // starting values are not simply left standing.
        EXPECT_NEAR(sweep.getParamValue(), 8000.1f, 0.05f);
        EXPECT_EQ(sweep.getUnits(), "Hz");
    }
    auto& wetParam = *loaded.getMidiParam(P::wetIndex);
    // The stored 0 to 100 must not survive the load.
    EXPECT_EQ(wetParam.getCurrentRange().start, -80.0f);
    EXPECT_EQ(wetParam.getCurrentRange().end, 0.0f);
    EXPECT_EQ(wetParam.getUnits(), "dB");
    EXPECT_NEAR(wetParam.getDefaultValue(), 0.7f, 1e-6f);
}

TEST(DelayScene, ALegacyMixChildSetsTheWetLevel)
{
    const TemporaryMakerFolders folders;
    P original;
    auto root = savedRoot(original);
    juce::ValueTree mix("Mix");
    mix.setProperty("value", 50.0, nullptr);
    root.getChildWithName(original.getPlugID()).appendChild(mix, nullptr);

    P loaded;
    load(loaded, root);
    // The saved "Wet" child is still present at 0 dB, so the "Mix" child has to win. Its 50 of 100
    // is compared as 0.5 through getValue, not as decibels.
    EXPECT_NEAR(loaded.getMidiParam(P::wetIndex)->getValue(), 0.5f, 1e-3f);
}
