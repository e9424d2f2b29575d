/*
 * Drives the whole panel through three states and writes a picture of each, checking little more
 * than that the picture files exist. One audio run feeds every picture, so the views keep moving
 * while the panel is changed under them. Each state builds on the one before: the morph picture
 * keeps the crossovers set at the start, and the compact one keeps the morph.
 */
#include "effects/dynamics/LumetraAP.h"
#include "support/EditorBench.h"
#include "ui/effects/dynamics/LumetraMorphContainer.h"
#include "ui/effects/dynamics/LumetraUI.h"

#include <gtest/gtest.h>

#include <cmath>

// The Lumetra panel for a person to look at: running on a tone that swells and fades, then with morphing on
// between two different banks, then in its compact layout.
TEST(LumetraUIReviewImages, RunningMorphingAndCompact)
{
    EditorBench::Options options;
    options.window = EditorBench::Window::forcedReady;
    EditorBench bench(LumetraAP::typeNumber, options);
    auto* effect = bench.effectAs<LumetraAP>();
    auto* ui = bench.panelAs<LumetraUI>();
    ASSERT_NE(ui, nullptr);
    effect->getMidiParam(LumetraAP::loCrossoverIndex)->setParamValue(150.0f);
    effect->getMidiParam(LumetraAP::hiCrossoverIndex)->setParamValue(6000.0f);

    const double rate = bench.getHarness().getSampleRate();
    bench.startAudio([rate, at = juce::int64(0)](juce::AudioBuffer<float>& b, int) mutable {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double t = (double) (at + i) / rate;
            // Swings between 0.02 and 0.22 about every 1.4 seconds. Both tones, 440 and 3000 Hz,
            // lie between the crossovers set above.
            const double swell = 0.02 + 0.2 * (0.5 + 0.5 * std::sin(juce::MathConstants<double>::twoPi * 0.7 * t));
            const auto v = (float) (swell
                                    * (std::sin(juce::MathConstants<double>::twoPi * 440.0 * t)
                                       + 0.3 * std::sin(juce::MathConstants<double>::twoPi * 3000.0 * t)));
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, v);
        }
        at += b.getNumSamples();
    });
    ASSERT_TRUE(bench.waitForBlocks(50));

    const auto picture = [&](const juce::String& name) {
        // Forty frames with 25 ms of messages after each let about a second of signal scroll
        // through the views before the picture is written.
        for (int frame = 0; frame < 40; ++frame)
        {
            bench.snapshot();
            bench.pump(25);
        }
        EXPECT_TRUE(bench.writePng(name).existsAsFile()) << name;
    };
    picture("lumetra-editor-running");

    {
        auto& bankB = effect->getCurve(1);
        // The nodes are changed under the curve's lock because audio is running. The block ends
        // before the rebuild, so the lock is released by then.
        const juce::ScopedLock sl(bankB.getLock());
        bankB.getNodes()[1]->y = 0.25f;
    }
    // Writing a node's y directly leaves the bank's response table as it was, so it is rebuilt
    // here.
    effect->rebuildResponseLUT(1);
    ui->getMorphBox().getEnabledButton().triggerClick();
    // triggerClick only posts the click; morphing is on, and its parameter enabled, once the
    // messages have run.
    bench.pump(30);
    effect->getMidiParam(LumetraAP::morphIndex)->setParamValue(50.0f);
    picture("lumetra-editor-morph");

    ui->setSize(600, 380);
    picture("lumetra-editor-compact");
    bench.stopAudio();
}
