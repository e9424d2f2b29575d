#include "effects/ringmod/RingModProcessor.h"
#include "support/EditorBench.h"

#include <gtest/gtest.h>

namespace
{
// Paints the effect's panel, and clicks across it, while the bench's second thread runs the effect as the
// audio thread would (its harness counts the blocks' allocations).
void paintWhileRunning(int type)
{
    EditorBench bench(type);
    auto& effect = bench.getEffect();
    if (effect.getName() == "RingMod")
        for (int index : { RingModProcessor::flangerEnableIndex, RingModProcessor::chorusEnableIndex,
                           RingModProcessor::stereoEnableIndex })
            effect.getMidiParam(index)->setParamValue(1.0f);

    bench.startAudio();
    bench.paintAndClickAcross();
    bench.stopAudio();
    EXPECT_GT(bench.getBlocksRun(), 0);
}

constexpr int chorus = 15, flanger = 8, ringModulator = 35, tremolo = 37, vibrato = 38, widener = 54;
} // namespace

TEST(EffectPanelsThreads, TremoloAndVibrato)
{
    paintWhileRunning(tremolo);
    paintWhileRunning(vibrato);
}

TEST(EffectPanelsThreads, ChorusAndFlanger)
{
    paintWhileRunning(chorus);
    paintWhileRunning(flanger);
}

TEST(EffectPanelsThreads, WidenerAndRingModulator)
{
    paintWhileRunning(widener);
    paintWhileRunning(ringModulator);
}
