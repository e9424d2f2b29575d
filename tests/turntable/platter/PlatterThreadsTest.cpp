/*
 * Runs one platter adaptor from two threads at once and checks that its speeds stay finite and
 * that its blocks settle into allocating nothing. A spawned thread decodes the same MIDI block
 * over and over, while the test's own thread moves the control filter's settings, cycles the
 * platter mode, starts learning and delivers the work the audio side left behind. The audio loop
 * reports through atomics, and the verdict is read after the join.
 */
#include "support/AllocationCounter.h"
#include "support/CapturedMessageWindows.h"
#include "turntable/platter/PlatterFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using P = Turntable::Param;

TEST(PlatterThreads, TheMessageThreadRetunesLearnsAndSwitchesModesWhileTheAudioThreadScratches)
{
    CapturedMessageWindows windows;
    PlatterFixture f(48000.0, 256);
    f.adaptor.useControl = true;
    f.map(P::touchParam, juce::MidiMessage::noteOn(1, 60, 1.0f));
    f.map(P::tickForwardParam, cc(16, 1));

    // Velocity ticks, position steps and the T7's counters in one block, so that every mode has work.
    juce::MidiBuffer jog;
    for (int t = 0; t < 256; t += 32)
    {
        jog.addEvent(cc(16, 1 + (t / 32) % 3), t);
        jog.addEvent(cc(9, (t / 32) % 128, 3), t);
        jog.addEvent(juce::MidiMessage::pitchWheel(3, (t * 66) % 16383), t);
        jog.addEvent(cc(70 + (t / 32) % 4, 70), t); // learnable as a forward tick
    }

    std::atomic<bool> stop { false }, nonFinite { false };
    std::atomic<size_t> allocations { 0 };
    std::thread audio([&] {
        int blocks = 0;
        while (! stop.load())
        {
            AllocationCounter::Scope scope;
            f.adaptor.processMidi(jog, 256);
            const auto counted = scope.count();
            // The first four blocks may still grow buffers, so counting starts with the fifth.
            if (++blocks > 4)
                allocations += counted;
            for (const float v : f.adaptor.getFreqArray())
                if (! std::isfinite(v))
                    nonFinite = true;
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        f.adaptor.freq.setParamValue(10.0f + static_cast<float>(i % 40));
        f.adaptor.bw.setParamValue(static_cast<float>((i * 7) % 100));
        f.adaptor.platterMode = 2 + i % 3;
        if (i % 25 == 0)
            f.adaptor.startTickLearning(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        f.adaptor.deliverPendingWork();
    }
    stop = true;
    audio.join();
    // Blocks may have run after the loop's last delivery, so what they left is delivered once the
    // thread is gone.
    f.adaptor.deliverPendingWork();

    EXPECT_FALSE(nonFinite.load());
    EXPECT_EQ(allocations.load(), 0u);
    EXPECT_GT(windows.getMessages().size(), 0) << "the learns were committed on the message thread";
}
