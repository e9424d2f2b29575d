/*
 * Paints effect panels on the test's thread while a second thread processes audio, so that both
 * use the effect's state at the same time. For factory types paintWhileRunning() does this through
 * the bench, after an optional set-up step; the convolution engine gets a harness, a thread and a
 * paint loop of its own. In both cases the audio is stopped before the block count is checked,
 * since a run without blocks would have tested nothing.
 */
#include "effects/convolution/ConvolutionProcessor.h"
#include "effects/convolution/ImpulseFiles.h"
#include "support/EditorBench.h"
#include "support/Signals.h"
#include "support/TemporaryMakerFolders.h"
#include "effects/convolution/TessarineProcessor.h"
#include "effects/distortion/OverdriveProcessor.h"
#include "ui/effects/convolution/TessarineUI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Paints the effect's panel, and clicks across it below its top strip (where the reverb's toggles and
// browser button sit), while the bench's second thread runs the effect and counts its allocations.
void paintWhileRunning(int type, const std::function<void(EditorBench&)>& setUp = {})
{
    EditorBench bench(type);
    // An empty function tests false and is skipped. The set-up comes before startAudio(), so its
    // parameter changes and file loading don't overlap with the processing.
    if (setUp)
        setUp(bench);
    bench.startAudio();
    bench.paintAndClickAcross(32);
    bench.stopAudio();
    EXPECT_GT(bench.getBlocksRun(), 0) << type;
}

constexpr int gain = 43, vocoder = 31, zindora = 41, overdrive = 18, tessarine = 39;
} // namespace

TEST(DistortionPanelsThreads, GainVocoderAndZindora)
{
    paintWhileRunning(gain);
    paintWhileRunning(vocoder);
    paintWhileRunning(zindora);
}

TEST(DistortionPanelsThreads, TheOverdriveSwitchedOnWithAHarmonic)
{
    paintWhileRunning(overdrive, [](EditorBench& bench) {
        auto& effect = bench.getEffect();
        effect.getEnabledParam().setParamValue(1.0f);
        effect.getMidiParam(OverdriveProcessor::distCIndex)->setParamValue(50.0f);
    });
}

TEST(DistortionPanelsThreads, TessarineWithItsControlsShown)
{
    const TemporaryMakerFolders folders;
    paintWhileRunning(tessarine, [&folders](EditorBench& bench) {
        auto& effect = *bench.effectAs<TessarineProcessor>();
        const auto file = ImpulseFiles::write(folders.getRoot().getChildFile("noise.wav"),
                                              ImpulseFiles::decayingNoise(4800), 48000.0);
        // A failed ASSERT returns from this lambda only: the controls button stays untouched, but
        // paintWhileRunning() still starts the audio and paints.
        ASSERT_TRUE(effect.loadImpulseFromFile(file).wasOk());
        bench.panelAs<TessarineUI>()->getControlsButton().setToggleState(true, juce::sendNotificationSync);
    });
}

// No factory case makes the engine: its panel paints while a thread of this test runs it.
TEST(DistortionPanelsThreads, TheConvolutionEnginesPanel)
{
    const TemporaryMakerFolders folders;
    ConvolutionProcessor engine;
    ASSERT_TRUE(engine
                    .loadImpulseFromFile(ImpulseFiles::write(folders.getRoot().getChildFile("noise.wav"),
                                                             ImpulseFiles::decayingNoise(4800), 48000.0))
                    .wasOk());
    EffectHarness harness(engine);
    // Preparing has to be finished before the thread below starts to call processBlocks().
    harness.prepare(48000.0, 256);
    std::unique_ptr<juce::Component> panel(engine.createNativeUI());
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        while (! stop.load())
            harness.processBlocks(1, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.25f); });
    });
    // 40 rounds with 5 ms of message handling each give the audio thread about 200 ms to overlap
    // with the painting.
    for (int round = 0; round < 40; ++round)
    {
        juce::Image image(juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g(image);
        panel->paintEntireComponent(g, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    stop = true;
    // The thread holds the harness and the flag by reference, so it must end before they are
    // destroyed; destroying a std::thread that is still joinable would terminate the program.
    audio.join();
    EXPECT_GT(harness.getBlocksRun(), 0);
}
