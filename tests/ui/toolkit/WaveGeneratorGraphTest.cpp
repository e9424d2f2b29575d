/*
 * Checks how a graph turns a generator's table, or a queue of live samples, into the path and
 * image it shows. Each test refreshes the graph by hand and reads back path heights, samples or
 * pixels. Selector and generator reach each other through the message loop, so that test pumps
 * messages before it looks.
 */
#include "support/ProcessorFixture.h"
#include "ui/lookandfeel/LookAndFeelFixture.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

#include <gtest/gtest.h>

namespace
{
struct WaveGraphTest : ::testing::Test
{
    WaveGraphTest() { graph.setSize(100, 60); }

    // The wave path's y at column x.
    float yAt(float x) const
    {
        // The match is exact, which suits whole-pixel columns; the NaN returned for a column that
        // is not found makes EXPECT_NEAR fail.
        juce::Path::Iterator it(graph.getWavePath());
        while (it.next())
            if (it.x1 == x)
                return it.y1;
        return std::numeric_limits<float>::quiet_NaN();
    }

    RefreshReadiness::ScopedForce ready;
    std::shared_ptr<WaveGenerator> generator = std::make_shared<WaveGenerator>();
    WaveGeneratorGraph graph { generator };
};

using LookAndFeelFixture::isBlank;
} // namespace

TEST_F(WaveGraphTest, ATinyGraphKeepsItsLayoutAndDrawsOnlyTheLitStroke)
{
    EXPECT_EQ(graph.getRingLength(), 100);
    EXPECT_EQ(graph.getSelector().getPosition(), juce::Point<int>(68, 2));
    graph.setSize(10, 60);
    EXPECT_EQ(graph.getRingLength(), 100);
    EXPECT_EQ(graph.getSamples().size(), 100);

    // The limits are inclusive: 20 by 10 still draws in full, while 19 wide or 9 high does not.
    for (auto [w, h, full] : { std::tuple { 19, 50, false }, { 50, 9, false }, { 20, 10, true }, { 100, 60, true } })
    {
        graph.setSize(w, h);
        graph.refreshGraph();
        EXPECT_EQ(graph.drewFullFrame(), full) << w << " x " << h;
    }
}

TEST_F(WaveGraphTest, WithoutAGeneratorNothingIsDrawn)
{
    WaveGeneratorGraph empty(nullptr);
    empty.setSize(100, 60);
    const bool shown = empty.isShowingSecond();
    // Copying a juce::Image shares its pixels, so only a deep copy keeps the earlier state for
    // comparison.
    const auto before = empty.getDrawingImage().createCopy();
    empty.refreshGraph();
    const auto& after = empty.getDrawingImage();
    for (int y = 0; y < after.getHeight(); y += 7)
        for (int x = 0; x < after.getWidth(); x += 7)
            ASSERT_EQ(after.getPixelAt(x, y), before.getPixelAt(x, y));
    EXPECT_EQ(empty.isShowingSecond(), shown);
}

TEST_F(WaveGraphTest, TheSnapshotCentresTheGeneratorsPhaseWithPositiveValuesUp)
{
    // With 101 columns, column 50 is the exact middle. Of the 60 rows 8 stay free at each end, and
    // 1.2 to -1.2 maps onto the 44 between, so 0 lands on row 30.
    graph.setSize(101, 60);
    generator->displayPhase = 1.0f;
    graph.refreshGraph();
    const float g = generator->getValueAt(1.0f, 1.0f);
    EXPECT_NEAR(yAt(50.0f), 8.0f + 44.0f * (1.2f - g) / 2.4f, 1e-3f);
    EXPECT_FALSE(isBlank(graph.getShownImage()));

    // The frame takes the table once for all its points: each point reads as a lookup of its own would.
    generator->setWaveType(WaveGenerator::triangle);
    generator->setSkew(0.3f);
    graph.refreshGraph();
    const float twoPi = juce::MathConstants<float>::twoPi;
    const float span = generator->getEffectiveDelta() * 100.0f * 101.0f;
    for (const int i : { 0, 13, 50, 77, 100 })
    {
        // At i = 50 the two span terms cancel and leave the phase 1. std::fmod keeps the sign, so
        // a negative phase needs a turn added.
        float phase = std::fmod(1.0f - span / 2.0f + span * (float) i / 100.0f, twoPi);
        if (phase < 0.0f)
            phase += twoPi;
        // The stored samples are negated because y grows downwards.
        EXPECT_NEAR(graph.getSamples()[i], -generator->getValueAt(phase, 1.0f), 1e-4f) << i;
    }
}

TEST_F(WaveGraphTest, ALiveQueueThatOverflowsShowsTheNewestRingLength)
{
    LockFreeQueue::Ptr queue(new LockFreeQueue());
    graph.setLiveQueue(queue);
    // The ring holds 100 values, so the first 150 drop out. Column 0 shows 150 / 250 = 0.6, at y =
    // 8 + 44 * 1.8 / 2.4 = 41.
    std::vector<float> values(250);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (float) i / 250.0f;
    queue->writeTo(values.data(), (int) values.size());
    graph.refreshGraph();

    // Oldest first from the write position: 150 .. 249, not negated.
    for (int i : { 0, 50, 99 })
        EXPECT_NEAR(yAt((float) i), 8.0f + 44.0f * ((float) (150 + i) / 250.0f + 1.2f) / 2.4f, 1e-3f) << i;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    queue->writeTo(&nan, 1);
    graph.refreshGraph();
    EXPECT_NEAR(yAt(99.0f), 8.0f + 44.0f * 0.5f, 1e-3f); // a non-finite sample sits on the middle row
}

TEST_F(WaveGraphTest, TheSelectorAndTheGeneratorFollowEachOther)
{
    // Menu ids count from 1 and wave types from 0, so id 3 gives type 2.
    QV_IconComboBox::myMenuCallback(3, &graph.getSelector()); // the third wave
    ProcessorFixture::pumpMessages(50);
    EXPECT_EQ(generator->getWaveType(), 2);

    int selectorChanges = 0;
    graph.getSelector().onChange = [&] { ++selectorChanges; };
    generator->setWaveType(4);
    generator->sendChangeMessage();
    ProcessorFixture::pumpMessages(50);
    EXPECT_EQ(graph.getSelector().selectedIndex, 4);
    EXPECT_EQ(generator->getWaveType(), 4);
    // A count of one shows that selector and generator do not keep triggering each other.
    EXPECT_EQ(selectorChanges, 1);
}
