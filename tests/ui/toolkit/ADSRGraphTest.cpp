/*
 * Checks the envelope graph, the panel that joins it to four knobs, and the editor that a
 * modulation source creates for itself. The graph tests share a fixture that sets stage times on a
 * real envelope, rebuilds the curve and then reads its geometry, paints it or sends it mouse
 * events. Expected positions are worked out from the stage times: with decay and sustain on,
 * sustain takes a fixed 0.2 of the width and the timed stages divide the other 0.8. The panel and
 * editor tests cover layout, enabling through messages, and who keeps the source alive.
 */
#include "support/ProcessorFixture.h"
#include "ui/lookandfeel/LookAndFeelFixture.h"
#include "ui/modulation/ADSRModUI.h"
#include "ui/toolkit/ADSR_ControlUI.h"
#include "ui/toolkit/ADSR_GenGraph.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

namespace
{
struct ADSRGraphTest : ::testing::Test
{
    ADSRGraphTest()
    {
        graph.setSize(200, 100);
        // At 1000 Hz one sample lasts one millisecond, so sample counts passed to getValueAfter()
        // can be read as times.
        adsr.setSampleRate(1000);
    }

    void setTimes(float a, float d, float r)
    {
        for (auto [p, ms] :
             { std::pair { &adsr.getAttackParam(), a }, { &adsr.getDecayParam(), d }, { &adsr.getReleaseParam(), r } })
        {
            // The ranges are widened before the value is set, so that a time such as 500 ms is not
            // limited by a narrower range. The path is then rebuilt by hand so that the tests need
            // not wait for a change message.
            p->setMaxRange(0.0f, 6000.0f);
            p->setRange(0.0f, 6000.0f);
            p->setParamValue(ms);
        }
        graph.rebuildPath();
    }

    // Where a point of the curve lands in the fitted frame.
    float fittedY(float y) const { return juce::Point<float>(0.0f, y).transformedBy(graph.getFit()).y; }

    juce::Image paint()
    {
        // A software image keeps its pixels in memory on each platform, so isBlank() can read them
        // back.
        juce::Image image(juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g(image);
        graph.paint(g);
        return image;
    }

    ADSRMod adsr;
    ADSR_GenGraph graph { &adsr };
};

using LookAndFeelFixture::isBlank;
} // namespace

TEST_F(ADSRGraphTest, ANullTotalTimeDrawsNothingAndLeavesNoNaN)
{
    // With the switch off the 300 ms decay does not count, so attack and release of 0 make a total
    // of 0. Dividing by that total would give NaN, hence the check that each fraction is exactly
    // 0.
    adsr.setDecaySustainEnabled(false);
    setTimes(0.0f, 300.0f, 0.0f);
    EXPECT_FLOAT_EQ(graph.getTotalTime(), 0.0f);
    EXPECT_TRUE(graph.getCurve().isEmpty());
    for (float f : graph.getFractions())
        EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(isBlank(paint()));

    // Hovering and dragging over the empty curve hover nothing and change nothing.
    const float slope = adsr.getAttackSlopeParam().getValue();
    graph.mouseMove(ToolkitEvents::at(graph, { 50.0f, 50.0f }));
    ToolkitEvents::pressAndDrag(graph, { 50.0f, 50.0f }, { 50.0f, 150.0f });
    EXPECT_EQ(graph.getHoveredSegment(), ADSR_GenGraph::none);
    EXPECT_EQ(adsr.getAttackSlopeParam().getValue(), slope);

    // With the switch on the same must hold when the three times are 0: the sustain share alone
    // draws nothing.
    adsr.setDecaySustainEnabled(true);
    setTimes(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(isBlank(paint()));
}

TEST_F(ADSRGraphTest, TheSustainPlateauSpansTheFittedFrame)
{
    setTimes(100.0f, 100.0f, 100.0f);
    // The fit leaves 8 pixels at the top and bottom of the 100 pixel frame. Level 100 lands on 8,
    // level 0 on 92, and level 50 on 8 + 84 / 2 = 50.
    for (auto [level, y] : { std::pair { 100.0f, 8.0f }, { 0.0f, 100.0f - 8.0f }, { 50.0f, 50.0f } })
    {
        adsr.getSustainParam().setParamValue(level);
        graph.rebuildPath();
        EXPECT_NEAR(fittedY(graph.getSustainY()), y, 0.01f) << level;
    }
    EXPECT_EQ(graph.getFractions(), (std::array<float, 4> { 0.8f / 3.0f, 0.8f / 3.0f, 0.2f, 0.8f / 3.0f }));
}

TEST_F(ADSRGraphTest, AHundredPixelDragCoversEachSegmentsWholeRange)
{
    setTimes(100.0f, 100.0f, 100.0f);
    struct Case
    {
        float x;
        int segment;
        MidiParam* param;
        float start, dy, expected;
    };
    // Segment edges at 200 px: attack to 53.3, decay to 106.7, sustain to 146.7, release to 200.
    const Case cases[] = {
        { 20.0f, ADSR_GenGraph::attackSegment, &adsr.getAttackSlopeParam(), 0.0f, 100.0f, 1.0f },
        { 80.0f, ADSR_GenGraph::decaySegment, &adsr.getDecaySlopeParam(), 1.0f, -100.0f, 0.0f },
        { 120.0f, ADSR_GenGraph::sustainSegment, &adsr.getSustainParam(), 0.0f, -100.0f, 1.0f }, // up raises it
        { 120.0f, ADSR_GenGraph::sustainSegment, &adsr.getSustainParam(), 0.5f, 300.0f, 0.0f },  // held in 0..1
        { 180.0f, ADSR_GenGraph::releaseSegment, &adsr.getReleaseSlopeParam(), 0.25f, 50.0f, 0.75f },
    };
    for (const auto& c : cases)
    {
        c.param->updateValue(c.start, false, 0.0);
        // The move comes first so that the hovered segment can be checked before the press and
        // drag change its parameter.
        graph.mouseMove(ToolkitEvents::at(graph, { c.x, 50.0f }));
        EXPECT_EQ(graph.getHoveredSegment(), c.segment) << c.x;
        ToolkitEvents::pressAndDrag(graph, { c.x, 50.0f }, { c.x, 50.0f + c.dy });
        EXPECT_NEAR(c.param->getValue(), c.expected, 1e-5f) << c.param->getName(100);
    }
}

TEST_F(ADSRGraphTest, WithTheSwitchOffOnlyAttackAndReleaseAreDrawnAndShaded)
{
    adsr.setDecaySustainEnabled(false);
    setTimes(100.0f, 500.0f, 300.0f);
    // Without decay and sustain the whole width is shared by the two times: 100 / 400 and 300 /
    // 400. The 500 ms decay is ignored.
    EXPECT_EQ(graph.getFractions(), (std::array<float, 4> { 0.25f, 0.0f, 0.0f, 0.75f }));
    EXPECT_FLOAT_EQ(graph.getSustainY(), 0.0f);

    EXPECT_TRUE(graph.getShadeRange(ADSR_GenGraph::decaySegment).isEmpty());
    EXPECT_TRUE(graph.getShadeRange(ADSR_GenGraph::sustainSegment).isEmpty());
    const auto attack = graph.getShadeRange(ADSR_GenGraph::attackSegment);
    const auto release = graph.getShadeRange(ADSR_GenGraph::releaseSegment);
    EXPECT_FLOAT_EQ(attack.getStart(), 4.0f);
    EXPECT_FLOAT_EQ(release.getStart(), attack.getEnd());
    EXPECT_FLOAT_EQ(release.getEnd(), 196.0f);

    // The attack ends near a quarter of 200 pixels, so 40 is in the attack (1) and 60 in the
    // release (4). At 199 the pointer is past the shaded end of 196 but still hovers the release.
    for (auto [x, segment] : { std::pair { 40.0f, 1 }, { 60.0f, 4 }, { 199.0f, 4 } })
    {
        graph.mouseMove(ToolkitEvents::at(graph, { x, 50.0f }));
        EXPECT_EQ(graph.getHoveredSegment(), segment) << x;
    }
}

TEST_F(ADSRGraphTest, ThePlayDotRidesTheCurveOfTheRunningStage)
{
    setTimes(100.0f, 200.0f, 100.0f);
    EXPECT_FALSE(graph.getPlayPoint().has_value()); // idle

    adsr.startPlaying(true);
    adsr.getValueAfter(50); // half-way through the attack at 1000 Hz
    ASSERT_EQ(adsr.getShownStage(), ADSRMod::attack);
    const auto point = graph.getPlayPoint();
    ASSERT_TRUE(point.has_value());

    // The curve is built with y growing downwards, so the attack rises from h at the left to 0 at
    // xA, here 40 pixels. Half of its 100 samples have run, which gives 0.5 as the position on the
    // Bezier curve.
    const float w = 200.0f, h = 100.0f, xA = 0.2f * w; // attack share 0.8 x 100 / 400
    const float slope = adsr.getAttackSlopeParam().getValue();
    const auto expected = ADSR_GenGraph::evalBezier({ 0.0f, h }, { xA / 2.0f, slope * h }, { xA, 0.0f }, 0.5f)
                              .transformedBy(graph.getFit());
    EXPECT_NEAR(point->x, expected.x, 1e-3f);
    EXPECT_NEAR(point->y, expected.y, 1e-3f);
    // The formula above could agree with the dot and still differ from what is drawn, so the dot
    // must also lie within half a pixel of the fitted path.
    juce::Point<float> nearest;
    graph.getFittedCurve().getNearestPoint(*point, nearest);
    EXPECT_LT(nearest.getDistanceFrom(*point), 0.5f);

    adsr.getValueAfter(100); // into the decay, then the sustain shows a line and no dot
    EXPECT_EQ(adsr.getShownStage(), ADSRMod::decay);
    EXPECT_TRUE(graph.getPlayPoint().has_value());
    // The steps add up: 150 samples are 50 into the decay, and 450 are past its end at 300.
    adsr.getValueAfter(300);
    EXPECT_EQ(adsr.getShownStage(), ADSRMod::sustain);
    EXPECT_FALSE(graph.getPlayPoint().has_value());
    EXPECT_FALSE(isBlank(paint()));
}

TEST(ADSRControlUI, ALowPanelGivesTheGraphMoreRoomAndPlainKnobs)
{
    ADSRMod adsr;
    ADSR_ControlUI panel(&adsr);
    EXPECT_EQ(panel.getName(), "Envelope");
    EXPECT_EQ(panel.getKnob(0).getMidiParam(), &adsr.getAttackParam());
    EXPECT_EQ(panel.getKnob(3).getMidiParam(), &adsr.getReleaseParam());
    EXPECT_EQ(panel.getKnob(2).getName(), "S");

    // Up to a height of 110 the graph gets 0.8 of it, above that 0.6, cut to whole pixels: 111
    // gives 66. Four knobs 50 wide with gaps of 4 fill the 212 pixels, and 4 pixels stay free
    // above and below them.
    for (auto [h, graphH, force] : { std::tuple { 100, 80, false }, { 110, 88, false }, { 111, 66, true } })
    {
        panel.setSize(212, h);
        EXPECT_EQ(panel.getGraph().getBounds(), juce::Rectangle<int>(0, 0, 212, graphH)) << h;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(panel.getKnob(i).forceKnob, force);
            EXPECT_EQ(panel.getKnob(i).getBounds(), juce::Rectangle<int>(i * 54, graphH + 4, 50, h - graphH - 8));
        }
    }
}

TEST(ADSRControlUI, DecayAndSustainKnobsFollowTheSwitch)
{
    ADSRMod adsr;
    ADSR_ControlUI panel(&adsr);
    EXPECT_TRUE(panel.getKnob(1).isEnabled());
    adsr.setDecaySustainEnabled(false);
    // The knobs learn of the switch through the message thread, so they are checked only after
    // messages have run.
    ProcessorFixture::pumpMessages(50);
    EXPECT_FALSE(panel.getKnob(1).isEnabled());
    EXPECT_FALSE(panel.getKnob(2).isEnabled());
    EXPECT_TRUE(panel.getKnob(0).isEnabled());
    adsr.setDecaySustainEnabled(true);
    ProcessorFixture::pumpMessages(50);
    EXPECT_TRUE(panel.getKnob(2).isEnabled());
}

TEST(ADSRModEditor, ShowsTheSourcesGraphAndKeepsTheSourceAlive)
{
    juce::WeakReference<ADSRMod> weak;
    std::unique_ptr<juce::Component> editor;
    {
        // The counted pointer goes out of scope at the end of this block, leaving the editor to
        // keep the source alive. The weak reference observes this without adding an owner.
        AutoMod::Ptr adsr(new ADSRMod());
        weak = dynamic_cast<ADSRMod*>(adsr.get());
        editor.reset(adsr->getEditor());
    }
    auto* panel = dynamic_cast<ADSRModUI*>(editor.get());
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(weak.get(), nullptr) << "the editor holds the last reference";
    panel->setSize(180, 120);
    EXPECT_EQ(panel->getGraph().getADSR(), weak.get());
    juce::Image image(juce::Image::ARGB, 180, 120, true);
    juce::Graphics g(image);
    panel->paintEntireComponent(g, false);
    // Deleting the editor must release the source as well, or the two would be holding each other.
    editor.reset();
    EXPECT_EQ(weak.get(), nullptr);
}
