// Drawing steps on the chance gate's panel while its audio thread rolls them: the probabilities and the
// fired step are shared without a lock, and the gate's blocks keep allocating nothing.
#include "support/EditorBench.h"

#include "effects/glitch/GaterProcessor.h"
#include "ui/effects/repeat/GaterMachineUI.h"

#include <gtest/gtest.h>

TEST(ChanceGateEditorThreads, DrawingStepsWhileTheGateRollsThem)
{
    EditorBench::Options options;
    options.window = EditorBench::Window::forcedReady;
    EditorBench bench(GaterProcessor::typeNumber, options);
    auto* ui = bench.panelAs<GaterMachineUI>();
    ASSERT_NE(ui, nullptr);
    auto* gate = bench.effectAs<GaterProcessor>();
    ASSERT_NE(gate, nullptr);
    const auto view = ui->getSequenceView().getBounds();

    bench.startAudio();
    for (int round = 0; round < 60 || (bench.getBlocksRun() < 400 && round < 2000); ++round)
    {
        const int x = (round * 37) % view.getWidth();
        bench.drag({ x, view.getBottom() - 5 }, { view.getWidth() - 1 - x, round % 2 == 0 ? -20 : 40 });
        juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g(image);
        ui->getSequenceView().paintEntireComponent(g, false);
    }
    bench.stopAudio();

    EXPECT_GT(bench.getBlocksRun(), 0);
    float drawn = 0.0f;
    for (int i = 0; i < 16; ++i)
        drawn += gate->getSequencer().getProbability(i);
    EXPECT_GT(drawn, 0.0f) << "the drags reached the pattern";
}
