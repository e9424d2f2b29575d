// A tempo change hands the glitch and the stutter new measure-long buffers while their editors paint: the
// views read the buffers in use at each paint or tick, never one already freed (AddressSanitizer watches),
// and the stutter's measure view starts over on the new recording.
#include "support/EditorBench.h"

#include "effects/glitch/GlitchProcessor.h"
#include "effects/stutter/StutterProcessor.h"
#include "ui/effects/repeat/GlitchMachineUI.h"
#include "ui/effects/repeat/StutterUI.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int oldMeasure = 88200, newMeasure = 117600; // 120 and 90 bpm at 44.1 kHz

// Paints the panel (and ticks) while the effect runs, until `done` holds and at least `rounds` rounds have
// passed, or 30 s; false on the time-out.
bool paintUntil(EditorBench& bench, const std::function<void()>& tick, const std::function<bool()>& done, int rounds)
{
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    for (int round = 0; round < rounds || ! done(); ++round)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        bench.pump(10);
        tick();
        bench.snapshot();
    }
    return true;
}

EditorBench::Options at44k()
{
    EditorBench::Options options;
    options.sampleRate = 44100.0;
    options.blockSize = 512;
    options.window = EditorBench::Window::forcedReady;
    return options;
}
} // namespace

TEST(RepeatEditorsTempo, TheGlitchRingViewPaintsThroughANewRing)
{
    EditorBench bench(GlitchProcessor::typeNumber, at44k());
    auto* ui = bench.panelAs<GlitchMachineUI>();
    ASSERT_NE(ui, nullptr);
    auto* glitch = bench.effectAs<GlitchProcessor>();
    for (int i = 0; i < 16; ++i)
        glitch->getSequencer().setProbability(i, 0.5f);

    bench.startAudio();
    EXPECT_TRUE(paintUntil(
        bench, [] {}, [&] { return bench.getBlocksRun() > 200; }, 10));
    bench.stopAudio();
    bench.getHarness().getPlayHead().bpm = 90.0;
    bench.startAudio();
    EXPECT_TRUE(paintUntil(
        bench, [] {}, [&] { return glitch->isRingReady() && glitch->getRingLength() == 2 * newMeasure; }, 10));
    // Painted on over the new ring as it fills, with the old one freed.
    const int blocks = bench.getBlocksRun();
    EXPECT_TRUE(paintUntil(
        bench, [] {}, [&] { return bench.getBlocksRun() > blocks + 100; }, 10));
    bench.stopAudio();
}

TEST(RepeatEditorsTempo, TheStutterMeasureViewStartsOverOnTheNewRecording)
{
    EditorBench bench(StutterProcessor::typeNumber, at44k());
    auto* ui = bench.panelAs<StutterUI>();
    ASSERT_NE(ui, nullptr);
    auto* stutter = bench.effectAs<StutterProcessor>();
    auto& view = ui->getMeasureView();
    const auto tick = [&] { view.timerCallback(); };

    bench.startAudio();
    EXPECT_TRUE(paintUntil(
        bench, tick, [&] { return view.getLastPosition() > oldMeasure / 2; }, 10));
    EXPECT_EQ(view.getDrawnLength(), oldMeasure);
    bench.stopAudio();
    bench.getHarness().getPlayHead().bpm = 90.0;
    bench.startAudio();
    EXPECT_TRUE(paintUntil(
        bench, tick, [&] { return view.getDrawnLength() == newMeasure; }, 10));
    EXPECT_EQ(stutter->getRecordLength(), newMeasure);
    const int blocks = bench.getBlocksRun();
    EXPECT_TRUE(paintUntil(
        bench, tick, [&] { return bench.getBlocksRun() > blocks + 100; }, 10));
    bench.stopAudio();
}
