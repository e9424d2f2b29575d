#include "support/EditorBench.h"

#include <gtest/gtest.h>

namespace
{
// Paints the panel, and clicks across it, while the bench's second thread runs the effect (its harness
// counts the blocks' allocations); the tap and noise filters' change messages arrive meanwhile.
void paintWhileRunning(int type)
{
    EditorBench bench(type);
    auto& panel = bench.getPanel();
    bench.startAudio();
    for (int i = 0; i < 60 || bench.getBlocksRun() < 40; ++i)
    {
        bench.snapshot();
        bench.click({ (i * 37) % panel.getWidth(), (i * 23) % panel.getHeight() });
    }
    bench.stopAudio();
    EXPECT_GT(bench.getBlocksRun(), 0);
}

constexpr int delay = 4, reverb = 10, bitCrusher = 17;
} // namespace

TEST(FilterPanelsThreads, DelayAndReverb)
{
    paintWhileRunning(delay);
    paintWhileRunning(reverb);
}

TEST(FilterPanelsThreads, BitCrusher) { paintWhileRunning(bitCrusher); }
