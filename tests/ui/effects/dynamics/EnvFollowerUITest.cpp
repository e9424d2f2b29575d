/*
 * Covers the envelope follower's editor and the data that feeds it. The processor puts level and
 * envelope values into two queues, and painting the graph moves them into its rings, so the tests
 * paint after writing and then read the graph's positions. The layout test needs no audio, the
 * ring test writes to the queues by hand, and the playing test runs the whole path through an
 * editor bench. The feed test leaves the graph out and counts what the processor itself queued.
 */
#include "effects/dynamics/EnvFollowerProcessor.h"
#include "support/EditorBench.h"
#include "support/Signals.h"
#include "ui/effects/dynamics/EnvFollowerUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using E = EnvFollowerProcessor;
using R = juce::Rectangle<int>;

// Paints synchronously into a throwaway image, so no window is needed. The tests want the side
// effect, the graph taking in its queues, and not the pixels. The size is raised to at least 1
// because a JUCE image cannot have an empty side.
void paintOnce(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
}
} // namespace

TEST(EnvFollowerUI, TheGraphTakesTheUpperHalfAndEachParameterAKnobBelow)
{
    E effect;
    // The test owns the panel through this pointer, and ui below only borrows it. The effect is
    // declared first, so it outlives the panel.
    std::unique_ptr<juce::Component> native(effect.createNativeUI());
    auto* ui = dynamic_cast<EnvFollowerUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getBounds(), R(0, 0, 400, 200));
    EXPECT_EQ(ui->getGraph().getBounds(), R(0, 0, 400, 100));
    ASSERT_EQ(ui->getNumControls(), 8);
    for (int i = 0; i < 8; ++i)
    {
        // Eight columns of 50 px fill the 400 px width, the last one starting at x = 350.
        EXPECT_EQ(ui->getControl(i)->getBounds(), R(50 * i, 100, 50, 100)) << i;
        EXPECT_EQ(ui->getControl(i)->getMidiParam(), effect.getMidiParam(i)) << i;
    }
    EXPECT_EQ(ui->getGraph().getFloorY(), 99);
    EXPECT_FLOAT_EQ(ui->getGraph().getFloorDb(), -100.0f);

    std::unique_ptr<EnvGraph> loose(effect.getGraph());
    ASSERT_NE(loose, nullptr);
    loose->setSize(300, 90);
    paintOnce(*loose); // nothing queued: both paths flat, only the background
}

TEST(EnvFollowerUI, QueuedValuesAdvanceTheRingsWhichWrapAt300)
{
    E effect;
    EnvGraph graph(&effect, nullptr);
    graph.setSize(400, 100);
    const float values[] = { -30.0f, -20.0f, -10.0f };
    effect.levelQueue->writeTo(values, 3);
    paintOnce(graph);
    EXPECT_EQ(graph.getLevelWrite(), 3);
    // Only the level queue was written, so the envelope ring must stay put: each ring has its own
    // write position.
    EXPECT_EQ(graph.getEnvelopeWrite(), 0);

    // 99 rounds of 3 values add 297 to each ring. The level ring already stood at 3 and reaches
    // 300, which wraps to 0, while the envelope ring stops at 297.
    for (int round = 0; round < 99; ++round)
    {
        effect.levelQueue->writeTo(values, 3);
        effect.envelopeQueue->writeTo(values, 3);
        paintOnce(graph);
    }
    EXPECT_EQ(graph.getLevelWrite(), 0) << "300 values wrap the ring";
    EXPECT_EQ(graph.getEnvelopeWrite(), 297);

    // Without queues the rings stay as they are.
    effect.levelQueue = nullptr;
    effect.envelopeQueue = nullptr;
    paintOnce(graph);
    EXPECT_EQ(graph.getLevelWrite(), 0);
}

TEST(EnvFollowerUI, WhileTheHostPlaysTheNewestPointsShowTheLevelAndTheSustain)
{
    EditorBench::Options options;
    options.window = EditorBench::Window::forcedReady;
    options.blockSize = 256;
    EditorBench bench(E::typeNumber, options);
    auto* effect = bench.effectAs<E>();
    auto* ui = bench.panelAs<EnvFollowerUI>();
    ASSERT_NE(ui, nullptr);
    effect->getEnabledParam().setParamValue(1.0f);
    // The tone below lies 10 dB above this threshold, so the envelope stays open and settles on
    // the 50 % sustain.
    effect->getMidiParam(E::thresholdIndex)->setParamValue(-40.0f);
    effect->getMidiParam(E::attackIndex)->setParamValue(10.0f);
    effect->getMidiParam(E::sustainIndex)->setParamValue(50.0f);
    ASSERT_EQ(effect->getDisplayDecimation(), 1000);

    // A -30 dB RMS tone for 2 s, the graph painting every 2048 samples.
    const double rate = bench.getHarness().getSampleRate();
    // A sine's RMS is its peak divided by the square root of 2, so the peak is raised by that
    // factor to give -30 dB RMS.
    const auto amplitude = (float) (std::sqrt(2.0) * std::pow(10.0, -30.0 / 20.0));
    int at = 0;
    for (int frame = 0; frame < 50; ++frame)
    {
        bench.getHarness().processBlocks(8, [&](juce::AudioBuffer<float>& b, int) {
            // The phase comes from the running sample count, which keeps the sine continuous from
            // block to block.
            Signals::sine(b, 1000.0, rate, amplitude, juce::MathConstants<double>::twoPi * 1000.0 * at / rate);
            at += b.getNumSamples();
        });
        paintOnce(ui->getGraph());
    }
    const auto& graph = ui->getGraph();
    const int h = graph.getHeight();
    // For a graph 100 px high the integer divisions give 33 and 66, so the level is expected at 33
    // + 0.3 * 58 = 50.4 and the sustain at 8 + 0.5 * 33 = 24.5. The 0.3 is -30 dB on a scale that
    // ends at -100 dB.
    const float levelY = (float) (h / 3) + 0.3f * ((float) (2 * h / 3) - 8.0f);
    const float sustainY = 8.0f + 0.5f * (float) (h / 3);
    // 50 frames of 8 blocks of 256 samples are 102400 samples, about 102 values at 1000 samples
    // each. That is below the ring's 300, so the write position still equals the number of values
    // received.
    EXPECT_GT(graph.getLevelWrite(), 80);
    EXPECT_NEAR(graph.getNewestLevelPoint().x, 396.0f, 1.0f);
    EXPECT_NEAR(graph.getNewestLevelPoint().y, levelY, 2.0f);
    EXPECT_NEAR(graph.getNewestEnvelopePoint().y, sustainY, 2.0f);
}

TEST(EnvFollowerFeed, OnlyWhileTheHostPlaysOnePairPerDecimation)
{
    E effect;
    EffectHarness harness(effect);
    harness.getPlayHead().playing = false;
    harness.prepare(48000.0, 500);
    effect.getEnabledParam().setParamValue(1.0f);
    effect.getMidiParam(E::attackIndex)->setParamValue(10.0f); // 1000 samples a pair

    const auto tone = [](juce::AudioBuffer<float>& b, int) { Signals::sine(b, 440.0, 48000.0, 0.1f); };
    harness.processBlocks(20, tone);
    // The stopped run comes first, while the queues are still empty, so anything queued without
    // transport would show here.
    EXPECT_EQ(effect.levelQueue->getNumReady(), 0);
    harness.getPlayHead().playing = true;
    harness.processBlocks(20, tone);
    // 20 blocks of 500 samples are 10000 samples, which makes 10 pairs at 1000 samples a pair.
    EXPECT_EQ(effect.levelQueue->getNumReady(), 10);
    EXPECT_EQ(effect.envelopeQueue->getNumReady(), 10);
    float level = 0.0f;
    effect.levelQueue->readFrom(&level, 1);
    // A peak of 0.1 is an RMS of 0.0707, or about -23 dB. The value read is the oldest in the
    // queue, so the level must be within 0.2 dB by the first pair.
    EXPECT_NEAR(level, 20.0f * std::log10(0.1f / std::sqrt(2.0f)), 0.2f);
}
