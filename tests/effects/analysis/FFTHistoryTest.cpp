// The frame history driven by hand: the test thread plays the audio thread (the harness) and calls the
// worker's pass itself, so every step of the frame rule is seen in order.
#include "effects/analysis/FFTProcessor.h"
#include "effects/analysis/MelBandNearest.h"
#include "effects/analysis/FFT_History.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"

#include "framework/util/ValueRanges.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double toneHz = 1000.0;
constexpr float toneLevel = 0.5f;

// A source analyser prepared at 48 kHz (S = 8192 from its 100 ms), a 120 bpm 4/4 transport and the history
// on it. Messages are never pumped here, so the worker stays stopped.
struct HistoryRig
{
    HistoryRig()
    {
        fft.stftEnabled = true;
        harness.prepare(rate, blockSize);
        harness.processBlocks(10); // past the base pipeline's fade-in
        history = std::make_unique<FFT_History>(&fft);
    }

    // Blocks of the tone from the host position start (in samples) until the block that starts at last.
    void playTone(juce::int64 start, juce::int64 last)
    {
        harness.getPlayHead().timeInSamples = start;
        const int blocks = (int) ((last - start) / blockSize) + 1;
        harness.processBlocks(blocks, [start](juce::AudioBuffer<float>& b, int index) {
            const double first = (double) (start + (juce::int64) index * blockSize);
            Signals::sine(b, toneHz, rate, toneLevel, 2.0 * juce::MathConstants<double>::pi * toneHz * first / rate);
        });
    }

    FFTProcessor fft;
    EffectHarness harness { fft };
    std::unique_ptr<FFT_History> history;
};
} // namespace

TEST(FFTHistory, FramesAreCutOnceTheirRegionHasBeenWritten)
{
    HistoryRig rig;
    ASSERT_EQ(rig.fft.fftSize.load(), 8192);
    ASSERT_EQ(rig.fft.getMeasureRingLength(), 96000);
    ASSERT_EQ(rig.history->getNumFrames(), 128);
    const int hop = 96000 / 128;
    ASSERT_EQ(hop, 750);

    // The last block starts at phase 0.5 and leaves the write position at 48512: frame 54 (40500 .. 48692)
    // holds it and waits, frame 53 ends at 47942 and is cut.
    rig.playTone(48000 - 20 * blockSize, 48000);
    ASSERT_EQ(rig.fft.getSTFTWritePosition(), 48512);
    rig.history->process_frames();
    EXPECT_EQ(rig.history->getNextFrame(), 54);
    rig.history->process_frames();
    EXPECT_EQ(rig.history->getNextFrame(), 54) << "a waiting frame stays waiting while the position stands";
    {
        FFT_History::ScopedFrameRead frame(*rig.history, 54);
        EXPECT_TRUE(frame->isEmpty);
    }

    // Past 55442 frame 63 (47250 .. 55442) is complete; frame 64 now holds the write position.
    rig.playTone(48000 + blockSize, 48000 + 14 * blockSize);
    ASSERT_GE(rig.fft.getSTFTWritePosition(), 55442);
    rig.history->process_frames();
    EXPECT_EQ(rig.history->getNextFrame(), 64);

    // The frame that waited holds its region of the ring: the tone from 40500 on, whole.
    FFT_History::ScopedFrameRead frame(*rig.history, 54);
    ASSERT_FALSE(frame->isEmpty);
    ASSERT_EQ(frame->getResolution(), 8192);
    EXPECT_FLOAT_EQ(frame->position, 40500.0f / 96000.0f);
    int mismatches = 0;
    for (int i = 0; i < 8192; ++i)
    {
        const double t = (double) (40500 + i);
        const float expected = toneLevel * (float) std::sin(2.0 * juce::MathConstants<double>::pi * toneHz * t / rate);
        mismatches += std::abs(frame->timeData[i] - expected) > 1.0e-4f ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(frame->timeData[8192], 0.0f);

    // What it found: the tone's bin and mel band, and the cepstral coefficients after a zero one.
    EXPECT_NEAR(frame->spectrumStats.maximumIndex, std::round(toneHz * 8192 / rate), 1.0f);
    EXPECT_NEAR(frame->melStats.maximumIndex, (float) melBandNearest(toneHz), 1.0f);
    ASSERT_EQ(frame->mfcc.size(), 64);
    EXPECT_EQ(frame->mfcc[0], 0.0f);
    EXPECT_NE(frame->mfcc[1], 0.0f);
    EXPECT_EQ(frame->mfccOutliers.size(), 64);
    EXPECT_EQ(frame->melChange.size(), 128);
}

TEST(FFTHistory, AStoppedHostStartsTheBarAgainAndTheAudioThreadClearsTheRing)
{
    HistoryRig rig;
    rig.playTone(30000, 60000);
    rig.history->process_frames();
    ASSERT_GT(rig.history->getNextFrame(), 0);

    rig.harness.getPlayHead().playing = false;
    rig.harness.processBlock();
    rig.history->process_frames();
    EXPECT_EQ(rig.history->getNextFrame(), 0);
    EXPECT_EQ(rig.fft.getSTFTWritePosition(), 0);

    // The worker only asked: the ring still holds the tone until the audio thread's next block clears it.
    FFT_Frame probe(1024);
    ASSERT_TRUE(rig.fft.read_STFT(40000, 1024, &probe));
    EXPECT_GT(std::abs(probe.timeData[100]) + std::abs(probe.timeData[101]), 0.0f);
    rig.harness.processBlock(); // silence at the stopped position
    ASSERT_TRUE(rig.fft.read_STFT(40000, 1024, &probe));
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(probe.timeData[i], 0.0f) << i;

    rig.history->process_frames();
    EXPECT_EQ(rig.history->getNextFrame(), 0);
}

TEST(FFTHistory, AWorkerThatNeedsTheSourcesLockStillStopsWithinItsLimitAndKeepsTheRefreshDue)
{
    HistoryRig rig;
    ASSERT_EQ(rig.history->getFrameSize(), 8192);
    rig.fft.setResolution(2048, true);

    std::atomic<bool> stopped { false };
    std::thread stopper;
    {
        // Whoever holds the source's lock (its preparation, say) asks the worker to stop meanwhile.
        const juce::ScopedLock held(rig.fft.getCallbackLock());
        rig.history->changeListenerCallback(&rig.fft); // a refresh is due: the worker starts and needs the lock
        ASSERT_TRUE(rig.history->isThreadRunning());
        stopper = std::thread([&] {
            rig.history->stopWorker();
            stopped = true;
        });
        const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) FFT_History::stopLimitMs;
        while (! stopped && juce::Time::getMillisecondCounter() < giveUpAt)
            juce::Thread::sleep(5);
        EXPECT_TRUE(stopped.load());
    }
    stopper.join();
    {
        const FFT_History::ScopedFrameRead frame(*rig.history, 0);
        ASSERT_NE(frame.get(), nullptr);
        EXPECT_EQ(frame->getResolution(), 8192) << "the stopped refresh sized nothing";
    }

    // Started again with the lock free, it sizes the frames it owed.
    rig.history->startWorker();
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 20000u;
    auto resolutionOfFrameZero = [&] { return FFT_History::ScopedFrameRead(*rig.history, 0)->getResolution(); };
    while (resolutionOfFrameZero() != 2048 && juce::Time::getMillisecondCounter() < giveUpAt)
        juce::Thread::sleep(5);
    EXPECT_EQ(resolutionOfFrameZero(), 2048);
    rig.history->stopWorker();
}

TEST(FFTHistory, ANewBarLengthWaitsForItsRingAndStartsAtFrameZero)
{
    HistoryRig rig;
    rig.playTone(30000, 60000);
    rig.history->process_frames();
    ASSERT_GT(rig.history->getNextFrame(), 0);
    const int before = rig.history->getNextFrame();

    // 3/4: the bar is 72000 samples, the ring still 96000 until the reader builds the new one.
    rig.harness.getPlayHead().numerator = 3;
    rig.playTone(60000 + blockSize, 62000);
    rig.history->process_frames();
    EXPECT_EQ(rig.history->getNextFrame(), before) << "no frame is cut from a ring of another bar";

    rig.fft.serviceRingRequest();
    // From the start of a 3/4 bar (72000) to phase 0.142: the write position is at 10752 of the new ring,
    // so frames 0 .. 4 are complete. Frames 70 .. 127 of the old bar are not cut on the way.
    rig.playTone(72000, 72000 + 20 * blockSize);
    ASSERT_EQ(rig.fft.getSTFTLength(), 72000);
    rig.history->process_frames();
    EXPECT_EQ(rig.history->getNextFrame(), 5);
    EXPECT_TRUE(FFT_History::ScopedFrameRead(*rig.history, 100)->isEmpty);
    EXPECT_FALSE(FFT_History::ScopedFrameRead(*rig.history, 4)->isEmpty);
}

TEST(FFTHistory, MeasurePhase)
{
    using PositionInfo = juce::AudioPlayHead::PositionInfo;
    const auto position = [](juce::Optional<double> bpm, juce::Optional<int> numerator, juce::Optional<double> ppq) {
        PositionInfo info;
        info.setBpm(bpm);
        if (numerator.hasValue())
            info.setTimeSignature(juce::AudioPlayHead::TimeSignature { *numerator, 4 });
        info.setPpqPosition(ppq);
        return juce::Optional<PositionInfo>(info);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        juce::Optional<PositionInfo> info;
        float phase;
    };
    const Case cases[] = {
        { "half a 4/4 bar", position(120.0, 4, 2.0), 0.5f },
        { "the second bar", position(120.0, 4, 5.0), 0.25f },
        { "a bar's end is its start", position(120.0, 4, 4.0), 0.0f },
        { "no time signature counts two beats", position(120.0, {}, 1.0), 0.5f },
        { "a numerator of 1 counts two", position(120.0, 1, 1.5), 0.75f },
        { "a numerator of 30 counts twenty", position(120.0, 30, 10.0), 0.5f },
        { "tempo 0", position(0.0, 4, 2.0), 0.0f },
        { "no tempo", position({}, 4, 3.0), 0.75f },
        { "a tempo that is no number counts as none", position(nan, 4, 3.0), 0.75f },
        { "no position", position(120.0, 4, {}), 0.0f },
        { "a position that is no number", position(120.0, 4, nan), 0.0f },
        { "a negative position", position(120.0, 4, -1.0), 0.0f },
        { "no information", juce::Optional<PositionInfo>(), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(FFT_History::measurePhase(c.info), c.phase) << c.name;
}

TEST(FFTHistory, OneBarOfFramesAtTheLargestSizeStaysBelowAHundredAndFiftyMegabytes)
{
    FFTProcessor fft;
    fft.setResolution(16384, true);
    const auto inUse = [] {
        const auto info = mallinfo2();
        return (double) info.uordblks + (double) info.hblkhd;
    };
    const double before = inUse();
    FFT_History history(&fft);
    const double megabytes = (inUse() - before) / (1024.0 * 1024.0);
    RecordProperty("frameStorageMB", juce::String(megabytes, 1).toStdString());
    std::cout << "128 frames at 16384: " << megabytes << " MB\n";
    ASSERT_EQ(history.getNumFrames(), 128);
    FFT_History::ScopedFrameRead last(history, 127);
    EXPECT_EQ(last->getResolution(), 16384);
    EXPECT_LT(megabytes, 150.0);
}
