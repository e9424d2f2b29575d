// Pictures for review: each panel while its effect runs, the stutter's measure after a recorded bar and the
// glitch's ring with a slice that wraps past the measure's end.
#include "support/EditorBench.h"
#include "support/EffectHarness.h"
#include "support/ReviewImages.h"

#include "effects/glitch/GaterProcessor.h"
#include "effects/glitch/GlitchProcessor.h"
#include "effects/stutter/GrainProcessor.h"
#include "effects/stutter/StutterProcessor.h"
#include "ui/effects/repeat/GlitchMachineUI.h"
#include "ui/effects/repeat/GrainUI.h"
#include "ui/effects/repeat/StutterUI.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 44100.0;

// A falling tone under a beat of noise bursts, one per eighth at 120 bpm, so that the envelopes show bars.
EffectHarness::Fill beat()
{
    // The counter and the random source sit behind shared pointers, so copies of the returned
    // function continue one signal instead of each starting over.
    return [n = std::make_shared<juce::int64>(0),
            random = std::make_shared<juce::Random>(4)](juce::AudioBuffer<float>& b, int) {
        for (int i = 0; i < b.getNumSamples(); ++i, ++*n)
        {
            // An eighth note is 88200 / 8 = 11025 samples.
            const auto inEighth = *n % 11025;
            // The burst starts at 1 and falls by a factor e each 2000 samples, to about 0.004 by
            // the end of the eighth, so successive bursts stand apart in the picture.
            const float burst = (float) std::exp(-(double) inEighth / 2000.0);
            const double hz = 880.0 - 600.0 * (double) (*n % 88200) / 88200.0;
            const float tone = 0.2f * (float) std::sin(juce::MathConstants<double>::twoPi * hz * (double) *n / rate);
            // The tone reaches 0.2 and the noise 0.5, so the sum stays within 0.7 and does not
            // clip.
            const float v = tone + burst * (random->nextFloat() - 0.5f);
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, v);
        }
    };
}

EditorBench::Options forced()
{
    EditorBench::Options options;
    options.sampleRate = rate;
    options.blockSize = 512;
    options.window = EditorBench::Window::forcedReady;
    return options;
}

// Runs a bar and a half of the beat, ticking the measure view (when there is one) after every few blocks.
void runBars(EditorBench& bench, MeasureEnvelopeView* view)
{
    // Made once for all the blocks: calling beat() inside the loop would restart the signal at
    // each block.
    const auto fill = beat();
    // 260 blocks of 512 are 133120 samples, about 1.51 bars of 88200.
    for (int k = 0; k < 260; ++k)
    {
        bench.getHarness().processBlocks(1, fill);
        // The timer callback is called by hand, after blocks 3, 7, 11 and so on, which is once per
        // 2048 samples or about 46 ms of audio. The drawing thus follows the audio processed and
        // not the wall clock.
        if (view != nullptr && k % 4 == 3)
            view->timerCallback();
    }
}
} // namespace

TEST(RepeatPanelsReviewImages, EachPanelWhileItsEffectRuns)
{
    {
        EditorBench bench(GaterProcessor::typeNumber, forced());
        auto* gate = bench.effectAs<GaterProcessor>();
        // Steps 0, 4, 8 and 12 are certain to fire; the others climb from 0.30 at step 1 to 1.0 at
        // step 15, so the picture shows bars of many heights.
        for (int i = 0; i < 16; ++i)
            gate->getSequencer().setProbability(i, i % 4 == 0 ? 1.0f : 0.25f + 0.05f * (float) i);
        runBars(bench, nullptr);
        EXPECT_TRUE(bench.writePng("repeat-panel-chance-gate").existsAsFile());
    }
    {
        EditorBench bench(GlitchProcessor::typeNumber, forced());
        // The size at which the panel's full layout is laid out in its editor.
        bench.getPanel().setSize(900, 380);
        auto* glitch = bench.effectAs<GlitchProcessor>();
        // Seeded so that the same steps fire, and the same picture results, on each run.
        glitch->getSequencer().setSeed(2);
        for (int i = 0; i < 16; ++i)
            glitch->getSequencer().setProbability(i, i % 3 == 0 ? 0.8f : 0.1f);
        runBars(bench, nullptr);
        EXPECT_TRUE(bench.writePng("repeat-panel-glitch-machine").existsAsFile());
    }
    {
        EditorBench bench(StutterProcessor::typeNumber, forced());
        auto* ui = bench.panelAs<StutterUI>();
        ASSERT_NE(ui, nullptr);
        // The view is passed along so that it is ticked while the bar is recorded; without ticks
        // its image would not take in the new recording.
        runBars(bench, &ui->getMeasureView());
        EXPECT_TRUE(bench.writePng("repeat-panel-stutter").existsAsFile());
        // The measure view is painted a second time by itself, at its own size, for a picture
        // without the controls around it.
        juce::Image view(juce::Image::ARGB, ui->getMeasureView().getWidth(), ui->getMeasureView().getHeight(), true);
        juce::Graphics g(view);
        ui->getMeasureView().paintEntireComponent(g, false);
        EXPECT_TRUE(ReviewImages::write(view, "repeat-stutter-measure-after-a-bar").existsAsFile());
    }
}

// The effect is built by hand because the factory returns null for the grain's type, so there is
// no bench to run it in.
TEST(RepeatPanelsReviewImages, TheGrainPanelOnADirectlyBuiltEffect)
{
    const RefreshReadiness::ScopedForce ready;
    GrainProcessor grain;
    EffectHarness harness(grain);
    harness.prepare(rate, 512);
    GrainUI ui(&grain);
    ui.setVisible(true);
    ui.resized();
    const auto fill = beat();
    // The same block count and tick spacing as runBars, which needs a bench and so cannot be used
    // here.
    for (int k = 0; k < 260; ++k)
    {
        harness.processBlocks(1, fill);
        if (k % 4 == 3)
            ui.getMeasureView().timerCallback();
    }
    juce::Image image(juce::Image::ARGB, ui.getWidth(), ui.getHeight(), true);
    juce::Graphics g(image);
    // The image starts transparent; the black fill gives the panel an opaque ground wherever it
    // paints nothing itself.
    g.fillAll(juce::Colours::black);
    ui.paintEntireComponent(g, false);
    EXPECT_TRUE(ReviewImages::write(image, "repeat-panel-grain").existsAsFile());
}

TEST(RepeatPanelsReviewImages, TheGlitchRingWithAWrappedSlice)
{
    // Only step 12 fires: half a measure from three quarters in runs past the measure's end.
    EditorBench bench(GlitchProcessor::typeNumber, forced());
    bench.getPanel().setSize(900, 380);
    auto* ui = bench.panelAs<GlitchMachineUI>();
    ASSERT_NE(ui, nullptr);
    auto* glitch = bench.effectAs<GlitchProcessor>();
    // Set before the first block, so that the step is armed when the playhead reaches it.
    glitch->getSequencer().setProbability(12, 1.0f);
    const auto fill = beat();
    // 159862 samples make 312 whole blocks, ending at 159744, inside step 12 of the second
    // measure. The slice has started by then, and the ring is painted while it is current.
    bench.getHarness().processBlocks((88200 + 13 * 88200 / 16) / 512, fill);
    auto& ring = ui->getRingView();
    juce::Image image(juce::Image::ARGB, ring.getWidth(), ring.getHeight(), true);
    juce::Graphics g(image);
    ring.paintEntireComponent(g, false);
    EXPECT_TRUE(ReviewImages::write(image, "repeat-glitch-ring-wrapped-slice").existsAsFile());
}
