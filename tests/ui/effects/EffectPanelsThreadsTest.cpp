#include "effects/modulation/ChorusProcessor.h"
#include "effects/modulation/FlangerProcessor.h"
#include "effects/modulation/TremoloProcessor.h"
#include "effects/modulation/VibratoProcessor.h"
#include "effects/ringmod/RingModProcessor.h"
#include "effects/stereo/StereoizerProcessor.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Paints the effect's panel, and drags across it, while another thread runs the effect as the audio thread
// would. The harness counts the blocks' allocations.
void paintWhileRunning(InternalPlugin& effect)
{
    RefreshReadiness::ScopedForce ready;
    EffectHarness harness(effect);
    harness.prepare(48000.0, 256);
    std::unique_ptr<juce::Component> panel(effect.createNativeUI());
    ASSERT_NE(panel, nullptr);
    if (effect.getName() == "RingMod")
        for (int index : { RingModProcessor::flangerEnableIndex, RingModProcessor::chorusEnableIndex,
                           RingModProcessor::stereoEnableIndex })
            effect.getMidiParam(index)->setParamValue(1.0f);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        juce::Random random(9);
        while (! stop.load())
        {
            harness.processBlocks(1, [&](juce::AudioBuffer<float>& b, int) { Signals::whiteNoise(b, random, 0.5f); });
            ++blocks;
        }
    });

    juce::Image image(juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true, juce::SoftwareImageType());
    for (int i = 0; i < 60 || blocks.load() < 40; ++i)
    {
        {
            juce::Graphics g(image);
            panel->paintEntireComponent(g, false);
        }
        const juce::Point<float> at((float) ((i * 37) % panel->getWidth()), (float) ((i * 23) % panel->getHeight()));
        if (auto* target = panel->getComponentAt(at.toInt()); target != nullptr && target != panel.get())
        {
            const auto local = target->getLocalPoint(panel.get(), at);
            target->mouseDown(ToolkitEvents::at(*target, local));
            target->mouseUp(ToolkitEvents::at(*target, local));
        }
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
}
} // namespace

TEST(EffectPanelsThreads, TremoloAndVibrato)
{
    TremoloProcessor tremolo;
    paintWhileRunning(tremolo);
    VibratoProcessor vibrato;
    paintWhileRunning(vibrato);
}

TEST(EffectPanelsThreads, ChorusAndFlanger)
{
    ChorusProcessor chorus;
    paintWhileRunning(chorus);
    FlangerProcessor flanger;
    paintWhileRunning(flanger);
}

TEST(EffectPanelsThreads, WidenerAndRingModulator)
{
    StereoizerProcessor widener;
    paintWhileRunning(widener);
    RingModProcessor ring;
    paintWhileRunning(ring);
}
