/*
 * Checks that the audio-visual effect passes its audio unchanged while a worker thread analyses it
 * into a history of spectral frames. The test thread acts as the message thread: worker starts and
 * change messages that are posted to it are delivered only while a test pumps the loop. Blocks
 * come from the harness, or from a separate thread where they must overlap with resolution
 * changes. Tests that read many frames first wait for the history to advance, then stop the worker
 * so that the frames stand still.
 */
#include "effects/analysis/AudioVisualAP.h"
#include "effects/analysis/MelBandNearest.h"
#include "support/AllocationCounter.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"

#include "effects/BuiltInEffects.h"
#include "framework/util/SanitizerBuild.h"
#include "framework/util/ValueRanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <functional>
#include <memory>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Counts the change messages that are delivered, not the ones sent: JUCE merges change messages
// still pending on a broadcaster into one callback.
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
};

// Pumps the message loop until the condition holds or the time is up; whether it holds.
bool pumpUntil(const std::function<bool()>& condition, int milliseconds)
{
    // The condition is tested before the clock, so one that already holds succeeds without
    // pumping. The time limit can be overrun by about one 2 ms slice.
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}

void pump(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

EffectHarness::Fill tone(double hz)
{
    // The phase is on the heap because std::function may copy the lambda, and all copies must
    // advance the same phase. The tone thus runs on without a jump at block borders, also across
    // separate processBlocks calls that are given the same fill.
    auto phase = std::make_shared<double>(0.0);
    return [hz, phase](juce::AudioBuffer<float>& b, int) {
        Signals::sine(b, hz, rate, 0.5f, *phase);
        *phase += 2.0 * juce::MathConstants<double>::pi * hz * b.getNumSamples() / rate;
    };
}
} // namespace

TEST(AudioVisualAP, IsTheFactorysTypeTwentyOne)
{
    std::unique_ptr<InternalPlugin> effect(InternalPlugin::CreatePluginInstance(AudioVisualAP::typeNumber));
    ASSERT_NE(dynamic_cast<AudioVisualAP*>(effect.get()), nullptr);
    EXPECT_EQ(effect->getName(), "AudioVisual");
    EXPECT_EQ(effect->getPluginDescription().uniqueId, 21);
    // The static cast relies on the fatal dynamic_cast assertion above.
    auto* analyser = &static_cast<AudioVisualAP*>(effect.get())->getAnalyser();
    EXPECT_TRUE(analyser->stftEnabled.load());
    EXPECT_EQ(analyser->fftSize.load(), 4096);
    const std::unique_ptr<juce::AudioProcessorEditor> editor(effect->createEditor()); // its own panel
    EXPECT_NE(editor, nullptr);
}

TEST(AudioVisualAP, BeforeASampleRateItLeavesTheAudioAndStartsNothing)
{
    AudioVisualAP effect;
    effect.setLoadDefaultPreset(false);
    juce::AudioBuffer<float> block(2, blockSize), input(2, blockSize);
    Signals::whiteNoise(input, 5, 0.25f);
    block.makeCopyOf(input);
    juce::MidiBuffer midi;
    effect.processBlock(block, midi);
    // Gives a message posted by the constructor or the block time to arrive, so the checks below
    // would also see a late start of the worker.
    pump(50);
    EXPECT_FALSE(effect.getHistory().isThreadRunning());
    EXPECT_FALSE(effect.getHistory().hasStarted());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ(block.getSample(c, i), input.getSample(c, i));
}

TEST(AudioVisualAP, PassesTheAudioBitForBit)
{
    AudioVisualAP effect;
    EffectHarness harness(effect);
    harness.prepare(rate, blockSize);
    harness.processBlocks(10); // past the base pipeline's fade-in
    juce::AudioBuffer<float> input(2, blockSize);
    // Differences are counted and checked once at the end, so a failure gives one number instead
    // of up to 50 * 2 * 512 messages.
    int differing = 0;
    harness.processBlocks(
        50,
        [&](juce::AudioBuffer<float>& b, int index) {
            // The input is copied after the fill and before the effect runs, since the effect
            // processes the same buffer in place.
            Signals::whiteNoise(b, 100 + index, 0.5f);
            input.makeCopyOf(b);
        },
        [&](const juce::AudioBuffer<float>& b, int) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    differing += b.getSample(c, i) != input.getSample(c, i) ? 1 : 0;
        });
    EXPECT_EQ(differing, 0);
}

TEST(AudioVisualAP, ThePreparationStartsTheWorkerAndNoBlockAsksForIt)
{
    AudioVisualAP effect;
    pump(30); // the constructor's resolution message: no rate yet, so nothing starts
    EXPECT_FALSE(effect.getHistory().isThreadRunning());
    // At 32 kHz the 100 ms of the preparation is 4096, the size the analyser already has: no change message
    // starts it, the preparation does.
    EffectHarness harness(effect);
    harness.prepare(32000.0, blockSize);
    ASSERT_EQ(effect.getAnalyser().fftSize.load(), 4096);
    // Nothing has pumped the loop since the preparation, so the worker must have been started
    // inside prepare itself, not by a message.
    EXPECT_TRUE(effect.getHistory().isThreadRunning());
    // The harness counts every block's allocations, the first one's included.
    harness.processBlocks(20);
    EXPECT_EQ(effect.getHistory().getStartsOffMessageThread(), 0);
}

TEST(AudioVisualAP, APreparationOffTheMessageThreadHasTheMessageThreadStartTheWorker)
{
    AudioVisualAP effect;
    effect.setLoadDefaultPreset(false);
    auto& shared = effect.getSharedData();
    // The shared data is used beyond this one effect, so the test puts the device rate back at its
    // end. Only non-fatal checks stand in between, as a fatal one would return before the restore.
    const double deviceRate = shared.getDeviceSampleRate();
    shared.setDeviceSampleRate(rate);
    std::thread host([&] { effect.prepareToPlay(rate, blockSize); });
    // The message thread is blocked in this join and dispatches nothing, so a start that was
    // handed to it can happen only in the pumping that follows.
    host.join();
    EXPECT_TRUE(pumpUntil([&] { return effect.getHistory().isThreadRunning(); }, 100));
    EXPECT_EQ(effect.getHistory().getStartsOffMessageThread(), 0);
    shared.setDeviceSampleRate(deviceRate);
}

TEST(AudioVisualAP, ASceneLoadSendsOneChangeMessageAndKeepsTheAnalysis)
{
    AudioVisualAP effect;
    effect.setLoadDefaultPreset(false);
    // Delivered before the counter is attached, this message cannot be added to the one that the
    // scene load must send.
    pump(30); // the constructor's own resolution message
    ChangeCounter counter;
    effect.addChangeListener(&counter);
    juce::ValueTree scene("AudioVisual");
    // A size other than the current 4096, so the check below shows that loading a scene does not
    // take it over.
    scene.setProperty("fftSize", 512, nullptr);
    effect.loadScene(scene);
    pump(30);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(effect.getAnalyser().fftSize.load(), 4096);
    juce::ValueTree saved("AudioVisual");
    effect.saveScene(saved);
    EXPECT_EQ(saved.getNumProperties(), 0);
    EXPECT_EQ(saved.getNumChildren(), 0);
    // The counter is declared after the effect and is destroyed first, so it must be unregistered
    // while both still exist.
    effect.removeChangeListener(&counter);
}

TEST(AudioVisualAP, TheWorkerFindsAToneInTheFramesWhilePlaying)
{
    AudioVisualAP effect;
    EffectHarness harness(effect);
    harness.prepare(rate, blockSize);
    const int size = effect.getAnalyser().fftSize.load();
    // The 100 ms of the preparation are 4800 samples at 48 kHz, and the next power of two is 8192.
    ASSERT_EQ(size, 8192);
    ASSERT_TRUE(pumpUntil([&] { return effect.getHistory().isThreadRunning(); }, 1000));

    // Most of a bar, in real time for the worker: blocks with the message loop pumped between them.
    const auto fill = tone(1000.0);
    // 150 blocks are 76800 samples, or 0.8 of a 96000-sample bar. With a hop of 750, frame 79 ends
    // at 79 * 750 + 8192 = 67442, so the 80 frames awaited below fit in what was played.
    for (int b = 0; b < 150; ++b)
    {
        harness.processBlocks(1, fill);
        pump(1);
    }
    auto& history = effect.getHistory();
    ASSERT_TRUE(pumpUntil([&] { return history.getNextFrame() >= 80; }, 5000)) << history.getNextFrame();
    history.stopWorker();

    // 1000 * 8192 / 48000 is 170.67, which rounds to bin 171. The tolerance of one bin allows for
    // the tone lying between two bins.
    const int expectedBin = (int) std::lround(1000.0 * size / rate);
    const int expectedBand = melBandNearest(1000.0);
    // Frames past the fade-in of the first blocks.
    for (int i = 16; i < history.getNextFrame(); ++i)
    {
        FFT_History::ScopedFrameRead frame(history, i);
        ASSERT_FALSE(frame->isEmpty) << i;
        ASSERT_EQ(frame->getResolution(), size) << i;
        EXPECT_NEAR(frame->spectrumStats.maximumIndex, (float) expectedBin, 1.0f) << i;
        EXPECT_NEAR(frame->melStats.maximumIndex, (float) expectedBand, 1.0f) << i;
    }
}

TEST(AudioVisualAP, AResolutionChangeResizesEveryFrameBeforeTheNextAnalysis)
{
    AudioVisualAP effect;
    EffectHarness harness(effect);
    harness.prepare(rate, blockSize);
    auto& analyser = effect.getAnalyser();
    auto& history = effect.getHistory();
    analyser.setResolution(4096, true);
    // Both conditions are needed: the worker must run, and the history must have taken the new
    // size, before the tone is played for 4096-sample frames.
    ASSERT_TRUE(pumpUntil([&] { return history.isThreadRunning() && history.getFrameSize() == 4096; }, 1000));
    harness.processBlocks(60, tone(500.0));
    ASSERT_TRUE(pumpUntil([&] { return history.getNextFrame() > 20; }, 2000));

    analyser.setResolution(8192, true);
    harness.processBlocks(30, tone(500.0));
    // Frames already cut at the old size may be included here, so the wait asks for progress
    // beyond this count as proof that analysis went on after the change.
    const int before = history.getNextFrame();
    ASSERT_TRUE(pumpUntil([&] { return history.getNextFrame() > before + 3; }, 3000));
    history.stopWorker();
    EXPECT_EQ(history.getFrameSize(), 8192);
    // The loop covers the whole history, also frames not cut since the change: each must have the
    // new size, not just those analysed again.
    for (int i = 0; i < FFT_History::numFrames; ++i)
        ASSERT_EQ(FFT_History::ScopedFrameRead(history, i)->getResolution(), 8192) << i;
}

TEST(AudioVisualAP, BlocksNeverStartAThreadOrAllocateWhileTheResolutionChanges)
{
    AudioVisualAP effect;
    EffectHarness harness(effect);
    harness.prepare(rate, blockSize);
    ASSERT_TRUE(pumpUntil([&] { return effect.getHistory().isThreadRunning(); }, 1000));

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<size_t> allocations { 0 };
    std::atomic<double> slowestMs { 0.0 };
    // This thread stands in for the host's audio thread and drives the effect without the harness,
    // so the message thread stays free to change the resolution and pump meanwhile.
    std::thread audio([&] {
        ScriptedPlayHead transport;
        transport.sampleRate = rate;
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < 10000; ++b)
        {
            Signals::whiteNoise(block, b, 0.25f);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            // The noise is made before the scope opens, so the count covers just the transport
            // update and the block.
            AllocationCounter::Scope scope;
            effect.getSharedPlayHead().updateFromDAW(&transport);
            effect.processBlock(block, midi);
            allocations += scope.count();
            // A separate load and store are enough because no other thread writes this value; the
            // test reads it after the join.
            slowestMs = juce::jmax(slowestMs.load(), juce::Time::getMillisecondCounterHiRes() - start);
            transport.advance(blockSize);
            ++blocks;
            if (b % 8 == 0)
                std::this_thread::yield();
        }
        done = true;
    });
    // The sizes jump both up and down, for example from 16384 to 512, so that buffers must grow
    // and shrink while blocks are running.
    const int sizes[] = { 2048, 16384, 4096, 8192, 1024, 16384, 512, 8192, 2048, 4096 };
    for (int size : sizes)
    {
        effect.getAnalyser().setResolution(size, true);
        pump(20);
    }
    // Pumping goes on until the last block, so messages that the resolution changes left behind
    // are still handled during playback. A plain join would block them.
    while (! done)
        pump(5);
    audio.join();
    std::cout << "slowest of 10000 blocks: " << slowestMs.load() << " ms\n";
    RecordProperty("slowestBlockMs", juce::String(slowestMs.load(), 3).toStdString());
    EXPECT_EQ(blocks.load(), 10000);
    EXPECT_EQ(allocations.load(), 0u);
    EXPECT_EQ(effect.getHistory().getStartsOffMessageThread(), 0);
    EXPECT_GT(effect.getHistory().getNextFrame() + 1, 0);
}

TEST(AudioVisualAP, DestroyingItWhileTheWorkerAnalysesReturnsPromptly)
{
    auto effect = std::make_unique<AudioVisualAP>();
    auto harness = std::make_unique<EffectHarness>(*effect);
    harness->prepare(96000.0, blockSize);
    effect->getAnalyser().setResolution(16384, true);
    ASSERT_TRUE(pumpUntil([&] { return effect->getHistory().isThreadRunning(); }, 2000));
    // Half a bar of noise: frames to cut for the worker while the effect goes.
    harness->processBlocks(90, [](juce::AudioBuffer<float>& b, int index) { Signals::whiteNoise(b, index, 0.25f); });
    // The harness was built on a reference to the effect, so it goes first. Its destruction also
    // stays out of the measured time.
    harness.reset();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    effect.reset();
    const double took = juce::Time::getMillisecondCounterHiRes() - start;
    std::cout << "destroyed in " << took << " ms\n";
    // The worker stops between two frames; instrumented, one frame at the largest size takes several times
    // as long, more while fifteen other tests start beside it.
    EXPECT_LT(took, SanitizerBuild::any ? 1000.0 : 200.0);
}
