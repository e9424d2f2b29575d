#include "effects/modulation/ChorusProcessor.h"
#include "effects/modulation/FlangerProcessor.h"
#include "effects/modulation/TremoloProcessor.h"
#include "effects/modulation/VibratoProcessor.h"
#include "effects/ringmod/RingModProcessor.h"
#include "effects/stereo/StereoizerProcessor.h"
#include "support/EffectHarness.h"
#include "support/ReviewImages.h"
#include "support/Signals.h"
#include "ui/effects/ringmod/RingModUI.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A chord of three notes that runs on from block to block.
EffectHarness::Fill chord()
{
    return [t = std::make_shared<double>(0.0)](juce::AudioBuffer<float>& b, int) {
        const double hz[] = { 220.0, 277.18, 329.63 };
        for (int i = 0; i < b.getNumSamples(); ++i, *t += 1.0 / 48000.0)
        {
            double v = 0.0;
            for (double f : hz)
                v += 0.2 * std::sin(juce::MathConstants<double>::twoPi * f * *t);
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, (float) v);
        }
    };
}

// The panel after `frames` frames of its running effect, two blocks a frame.
juce::Image runAndSnap(InternalPlugin& effect, juce::Component& panel, int frames)
{
    EffectHarness harness(effect);
    harness.prepare(48000.0, 512);
    const auto fill = chord();
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
    for (int f = 0; f < frames; ++f)
    {
        harness.processBlocks(2, fill);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        panel.paintEntireComponent(g, false);
    }
    return image;
}

void snapPanel(InternalPlugin& effect, const juce::String& name)
{
    std::unique_ptr<juce::Component> panel(effect.createNativeUI());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(ReviewImages::write(runAndSnap(effect, *panel, 40), name).existsAsFile());
}
} // namespace

TEST(EffectPanelsReviewImages, EachPanelWhileItsEffectRuns)
{
    RefreshReadiness::ScopedForce ready;
    TremoloProcessor tremolo;
    snapPanel(tremolo, "effect-panel-tremolo");
    VibratoProcessor vibrato;
    snapPanel(vibrato, "effect-panel-vibrato");
    ChorusProcessor chorus;
    snapPanel(chorus, "effect-panel-chorus");
    FlangerProcessor flanger;
    snapPanel(flanger, "effect-panel-flanger");
    StereoizerProcessor widener;
    snapPanel(widener, "effect-panel-widener");
    RingModProcessor ring;
    snapPanel(ring, "effect-panel-ringmod");
}

TEST(EffectPanelsReviewImages, TheRingModulatorsScopeAfter200FramesOfAChord)
{
    RefreshReadiness::ScopedForce ready;
    RingModProcessor ring;
    RingModUI ui(&ring);
    ui.getScope().setRandomSeed(1);
    ui.setSize(600, 400); // the compact view: the scope alone
    EXPECT_TRUE(ReviewImages::write(runAndSnap(ring, ui, 200), "effect-ringmod-scope-chord").existsAsFile());
}
