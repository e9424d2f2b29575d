#include "support/EditorBench.h"
#include "ui/effects/delay/DelayUI.h"
#include "ui/effects/distortion/BitCrusherUI.h"
#include "ui/effects/reverb/Reverb_Editor.h"

#include <gtest/gtest.h>

namespace
{
// Paints the panel, and clicks across it, while the bench's second thread runs the effect (its harness
// counts the blocks' allocations); the tap and noise filters' change messages arrive meanwhile.
template <typename Panel>
void paintWhileRunning(int type)
{
    EditorBench bench(type);
    ASSERT_NE(bench.panelAs<Panel>(), nullptr) << "the factory's effect of type " << type << " brings its own panel";
    bench.startAudio();
    bench.paintAndClickAcross();
    bench.stopAudio();
    EXPECT_GT(bench.getBlocksRun(), 0);
}

constexpr int delay = 4, reverb = 10, bitCrusher = 17;
} // namespace

TEST(FilterPanelsThreads, DelayAndReverb)
{
    paintWhileRunning<DelayUI>(delay);
    paintWhileRunning<Reverb_Editor>(reverb);
}

TEST(FilterPanelsThreads, BitCrusher) { paintWhileRunning<BitCrusherUI>(bitCrusher); }
