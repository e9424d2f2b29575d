/*
 * Checks the compressor's transfer curve display in both directions: presses on it set threshold
 * and ratio, and parameters and level queues decide what it draws. Levels arrive as pairs through
 * an input and an output queue, and painting is what takes them out, so the tests push values,
 * paint once into an image and then look at the marker and the rings. The last test replaces the
 * pushed values with a running compressor and compares the marker with the measured output.
 */
#include "effects/dynamics/Compressor.h"
#include "effects/dynamics/CompressorRig.h"
#include "ui/effects/dynamics/TransferCurve.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using P = CompressorProcessor;

void paintOnce(TransferCurve& curve)
{
    juce::Image image(juce::Image::ARGB, curve.getWidth(), curve.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    curve.paint(g);
}

float value(CompressorProcessor& comp, int index) { return comp.getMidiParam(index)->getParamValue(); }

// The curve's y at column x: the point the path drew there.
float curveYAtColumn(const juce::Path& path, int x)
{
    // Looks only at line segments, rounding each end point to a whole column, and gives -1 if none
    // ends there. The path's starting point is not considered.
    juce::Path::Iterator it(path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo && (int) std::lround(it.x1) == x)
            return it.y1;
    return -1.0f;
}

// The input goes in first, so a paint that fell between the two writes would find the input queue
// one value ahead.
void pushPair(CompressorProcessor& comp, float in, float out)
{
    comp.curveInputQueue->writeTo(&in, 1);
    comp.curveOutputQueue->writeTo(&out, 1);
}

struct Curve
{
    // The order matters: the curve is created from the compressor and has to be destroyed before
    // it.
    std::unique_ptr<CompressorProcessor> comp = std::make_unique<CompressorProcessor>();
    std::unique_ptr<TransferCurve> curve { comp->createGraph() };
    Curve() { curve->setSize(400, 400); }
};
} // namespace

TEST(TransferCurve, ScaleRunsFromZeroAtTheTopRightToMinusSixtyAndPressesSetThresholdAndRatio)
{
    Curve c;
    auto& curve = *c.curve;
    // The figures fit dB = -60 * (y / height)^1.5: half way down, 0.5^1.5 = 0.354 gives -21.2 dB.
    // Levels outside -60 to 0 dB stick to the edges, as the -90 and +6 dB checks show.
    EXPECT_NEAR(curve.get_dB_for_Y(200.0f), -21.2f, 0.05f);
    EXPECT_NEAR(curve.get_X_for_db(-30.0f) / 400.0f, 0.37f, 0.005f);
    EXPECT_NEAR(curve.get_Y_for_db(-30.0f) / 400.0f, 0.63f, 0.005f);
    EXPECT_FLOAT_EQ(curve.get_Y_for_db(-90.0f), 400.0f);
    EXPECT_FLOAT_EQ(curve.get_X_for_db(6.0f), 400.0f);

    struct Press
    {
        float x, y, thresholdDb, ratio;
    };
    // y sets the threshold and x the ratio, from 0.1 at the left to 1 at the right: x = 288.8
    // gives 0.1 + 0.9 * 0.722 = 0.75. The last press lies outside the component and must act like
    // one on the nearest corner.
    for (const auto& p : { Press { 0.0f, 0.0f, 0.0f, 0.1f }, Press { 400.0f, 400.0f, -60.0f, 1.0f },
                           Press { 200.0f, 200.0f, -21.21f, 0.55f }, Press { 288.8f, 192.4f, -20.0f, 0.75f },
                           Press { -50.0f, 500.0f, -60.0f, 0.1f } })
    {
        curve.mouseDown(ToolkitEvents::at(curve, { p.x, p.y }));
        EXPECT_NEAR(value(*c.comp, P::thresholdIndex), p.thresholdDb, 0.05f) << p.x << ", " << p.y;
        EXPECT_NEAR(value(*c.comp, P::ratioIndex), p.ratio, 0.005f) << p.x << ", " << p.y;
        // The threshold line lies under the pointer, during the press and the drag.
        EXPECT_NEAR(curve.get_Y_for_db(value(*c.comp, P::thresholdIndex)), juce::jlimit(0.0f, 400.0f, p.y), 0.5f);
        curve.mouseDrag(ToolkitEvents::at(curve, { p.x, p.y * 0.5f }, juce::ModifierKeys::leftButtonModifier,
                                          juce::Point<float>(p.x, p.y)));
        EXPECT_NEAR(curve.get_Y_for_db(value(*c.comp, P::thresholdIndex)), juce::jlimit(0.0f, 400.0f, p.y * 0.5f),
                    0.5f);
        curve.mouseUp(ToolkitEvents::at(curve, { p.x, p.y * 0.5f }));
        // Both parameters must have ended their gestures by now, or the host would go on treating
        // them as held.
        EXPECT_FALSE(c.comp->getMidiParam(P::thresholdIndex)->isGesturing());
        EXPECT_FALSE(c.comp->getMidiParam(P::ratioIndex)->isGesturing());
    }
}

TEST(TransferCurve, TheCurveFollowsTheGainComputerColumnByColumn)
{
    Curve c;
    c.comp->setMode(P::CompressDown);
    c.comp->getMidiParam(P::thresholdIndex)->setParamValue(-20.0f);
    c.comp->getMidiParam(P::ratioIndex)->setParamValue(0.5f);
    // No knee, so the curve bends sharply at the threshold and the simple sum below holds exactly.
    c.comp->getMidiParam(P::kneeIndex)->setParamValue(0.0f);
    auto& curve = *c.curve;
    curve.refreshCurve();
    const int column = (int) std::lround(curve.get_X_for_db(-10.0f));
    // The input is 10 dB over the threshold, and the ratio is the share of that which is taken
    // away: 0.5 * 10 = 5 dB, so -10 comes out as -15.
    EXPECT_NEAR(curveYAtColumn(curve.getCurvePath(), column), curve.get_Y_for_db(-15.0f), 1.0f);
    // Below the threshold the curve lies on the unity line.
    const int quiet = (int) std::lround(curve.get_X_for_db(-40.0f));
    // The expected level is that of the rounded column itself, so rounding adds no error and the
    // tolerance can be tighter.
    EXPECT_NEAR(curveYAtColumn(curve.getCurvePath(), quiet), curve.get_Y_for_db(curve.get_dB_for_X((float) quiet)),
                0.5f);

    // Too narrow for a column: only the three anchors.
    curve.setSize(0, 400);
    curve.refreshCurve();
    EXPECT_EQ(curveYAtColumn(curve.getCurvePath(), 0), -1.0f);
}

TEST(TransferCurve, EachPaintTakesTheSameNumberOfValuesFromBothQueuesAndKeepsTheNewest512)
{
    Curve c;
    auto& comp = *c.comp;
    auto& curve = *c.curve;

    // No pair yet: the marker stays where it is, and no dot is drawn.
    paintOnce(curve);
    const auto resting = curve.getMarkerPosition();
    EXPECT_EQ(curve.getPairsInLastPaint(), 0);
    EXPECT_EQ(curve.getLastDotAlpha(), 0.0f);

    // One pair: the newest dot's alpha, finite.
    pushPair(comp, 0.0316f, 0.0316f); // -30 dB, no gain change
    paintOnce(curve);
    EXPECT_EQ(curve.getPairsInLastPaint(), 1);
    EXPECT_TRUE(std::isfinite(curve.getLastDotAlpha()));
    EXPECT_NEAR(curve.getLastDotAlpha(), 0.33f, 1.0e-6f);
    EXPECT_NEAR(curve.getMarkerPosition().x, 0.37f * 400.0f, 2.0f);
    EXPECT_NEAR(curve.getMarkerPosition().y, 0.63f * 400.0f, 2.0f);
    // The cast cuts the cell number down to a whole one; the cell of the level that has just
    // arrived stands at full heat.
    EXPECT_EQ(curve.getInputHeat()[(int) (59.0f * (1.0f - curve.get_prop_for_db(-30.0f)))], 1.0f);
    paintOnce(curve);
    EXPECT_NE(curve.getMarkerPosition(), resting);
    EXPECT_NEAR(curve.getMarkerPosition().x, 0.37f * 400.0f, 2.0f) << "no new pair keeps the marker";

    // The input queue one value ahead of the output (the writer between its two pushes): the extra value
    // waits for its partner, and every pair in the rings stays matched (output = input / 10).
    const int start = curve.getLevelReadIndex();
    for (int k = 1; k <= 3; ++k)
        pushPair(comp, 0.01f * (float) k, 0.001f * (float) k);
    const float ahead = 0.04f;
    comp.curveInputQueue->writeTo(&ahead, 1);
    paintOnce(curve);
    // Four inputs but three outputs are waiting, so three pairs are taken and 0.04 stays in its
    // queue.
    EXPECT_EQ(curve.getPairsInLastPaint(), 3);
    const float partner = 0.004f;
    comp.curveOutputQueue->writeTo(&partner, 1);
    for (int k = 5; k <= 6; ++k)
        pushPair(comp, 0.01f * (float) k, 0.001f * (float) k);
    paintOnce(curve);
    // These are the pairs 4, 5 and 6. Had the lone input been taken or dropped earlier, each later
    // output would sit beside the wrong input and the factor of 10 would break.
    EXPECT_EQ(curve.getPairsInLastPaint(), 3);
    for (int i = 0; i < 6; ++i)
    {
        const int k = (start + i) % TransferCurve::ringSize;
        EXPECT_NEAR(curve.getOutputLevels()[k] * 10.0f, curve.getInputLevels()[k], 1.0e-6f) << i;
        EXPECT_NEAR(curve.getInputLevels()[k], 0.01f * (float) (i + 1), 1.0e-6f) << i;
    }

    // More waiting than the rings hold: the newest 512 pairs, the index moved by 512.
    const int before = curve.getLevelReadIndex();
    for (int k = 0; k < 700; ++k)
        pushPair(comp, (float) k / 1000.0f, (float) k / 10000.0f);
    paintOnce(curve);
    EXPECT_EQ(curve.getPairsInLastPaint(), TransferCurve::ringSize);
    // Moving on by 512 in a ring of 512 ends at the same index.
    EXPECT_EQ(curve.getLevelReadIndex(), before);
    for (int i = 0; i < TransferCurve::ringSize; ++i)
    {
        const int k = (before + i) % TransferCurve::ringSize;
        // Of 700 pairs the oldest 700 - 512 = 188 are passed over, so the ring starts with pair
        // 188 (0.188) and ends with pair 699 (0.699).
        EXPECT_NEAR(curve.getInputLevels()[k], (float) (188 + i) / 1000.0f, 1.0e-6f) << i;
        EXPECT_NEAR(curve.getOutputLevels()[k], (float) (188 + i) / 10000.0f, 1.0e-6f) << i;
    }
    // The pairs passed over are removed as well; left in the queues, they would appear at the next
    // paint as if they were new.
    EXPECT_EQ(comp.curveInputQueue->getNumReady(), 0);
    EXPECT_EQ(comp.curveOutputQueue->getNumReady(), 0);
}

TEST(TransferCurve, APressSetsTheCurveAndTheMarkerFollowsTheRunningCompressor)
{
    CompressorRig rig;
    // Starts from a threshold and ratio other than those the press should set, so the press has to
    // change both.
    rig.plain(-15.0f, 0.5f);
    rig.set(P::attackIndex, 1.0f);
    rig.set(P::releaseIndex, 50.0f);
    std::unique_ptr<TransferCurve> curve(rig.comp.createGraph());
    curve->setSize(400, 400);
    // By the scale above, 0.481 of the height is -20 dB, and 0.722 of the width is a ratio of 0.1
    // + 0.9 * 0.722 = 0.75.
    curve->mouseDown(ToolkitEvents::at(*curve, { 0.722f * 400.0f, 0.481f * 400.0f }));
    curve->mouseUp(ToolkitEvents::at(*curve, { 0.722f * 400.0f, 0.481f * 400.0f }));
    EXPECT_NEAR(value(rig.comp, P::thresholdIndex), -20.0f, 0.3f);
    EXPECT_NEAR(value(rig.comp, P::ratioIndex), 0.75f, 0.005f);

    const auto tone = CompressorRig::sine(1000.0, rig.rate, -10.0);
    std::vector<float> y;
    // One second of tone in 24 parts with a paint after each, as a display would do it, so the
    // queues are emptied while the compressor runs.
    for (int step = 0; step < 24; ++step)
    {
        const auto out = rig.run((long) (rig.rate / 24.0), 2, tone)[0];
        y.insert(y.end(), out.begin(), out.end());
        paintOnce(*curve);
    }
    // The tone is 10 dB over the threshold and 0.75 of that is taken away: -10 - 7.5 = -17.5 dB.
    // Only the last fifth of the second is measured, after the attack has settled.
    EXPECT_NEAR(rig.rmsDb(y, 0.8, 1.0), -17.5, 0.3);
    EXPECT_NEAR(curve->getMarkerPosition().x, curve->get_X_for_db(-10.0f), 3.0f);
    EXPECT_NEAR(curve->getMarkerPosition().y, curve->get_Y_for_db(-17.5f), 3.0f);
}
