// The processor's three users at once: the audio thread feeding, a spectrum reader draining, and the
// message thread switching the resolution under them.
#include "effects/analysis/FFTProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ScriptedPlayHead.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

// Runs three threads against one processor for two seconds. The test passes if the audio side
// allocates nothing and the reader never meets a value that is infinite or NaN, whatever size is
// being switched in.
TEST(FFTProcessorThreads, ResizingWhileTheAudioThreadAndAReaderRunIsSafe)
{
    FFTProcessor fft;
    fft.setLoadDefaultPreset(false);
    fft.getSharedData().setInternalSampleRate(48000.0f);
    fft.prepareToPlay(48000.0, 512);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, reads { 0 };
    std::atomic<size_t> audioAllocations { 0 };
    // Starts true and is only ever set to false, so one bad value in any read is remembered to the
    // end.
    std::atomic<bool> readsFinite { true };

    std::thread audio([&] {
        juce::AudioBuffer<float> block(2, 512), processed(2, 512);
        juce::MidiBuffer midi;
        int index = 0;
        while (! done)
        {
            Signals::whiteNoise(block, ++index, 0.25f);
            processed.makeCopyOf(block);
            processed.applyGain(0.5f);
            // Opened after the noise and the copy are made, so only the two calls into the
            // processor are counted.
            AllocationCounter::Scope scope;
            fft.processBlock_internal(block, midi);
            fft.process_difference(block, processed);
            audioAllocations += scope.count();
            ++blocks;
        }
    });
    std::thread reader([&] {
        while (! done)
        {
            const float* bands = fft.getMelSpectrum(128, true);
            const float* difference = fft.getMelDiffSpec(128);
            for (int i = 0; i < 128; ++i)
                if (! std::isfinite(bands[i]) || ! std::isfinite(difference[i]))
                    readsFinite = false;
            ++reads;
            std::this_thread::yield();
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 2000;
    bool large = false;
    while (juce::Time::getMillisecondCounter() < end)
    {
        // Switches between 16384 and 1024 about every 20 ms, which gives some hundred changes in
        // the two seconds. Running the message loop in between also delivers the change messages.
        large = ! large;
        fft.setResolution(large ? 16384 : 1024, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    // Both threads use locals of this test by reference, so they must be joined before the results
    // are read and before those locals go away.
    done = true;
    audio.join();
    reader.join();

    // The two counts show that both threads really ran; without them the checks below could pass
    // on no work at all.
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(audioAllocations.load(), 0u);
    EXPECT_TRUE(readsFinite.load());
}

// A host that keeps jumping back to one place writes its blocks, each of one value, over the very region the
// history reader cuts: a read that succeeds must hold one block whole, never the start of one block and the
// end of another.
TEST(FFTProcessorThreads, AFrameIsNeverReadWhileABlockLandsInIt)
{
    FFTProcessor fft;
    fft.setLoadDefaultPreset(false);
    fft.stftEnabled = true;
    auto& shared = fft.getSharedData();
    // Kept so that the shared rate can be put back once the audio thread has ended.
    const double deviceRate = shared.getDeviceSampleRate();
    shared.setDeviceSampleRate(48000.0); // the host position is the ring position
    shared.setInternalSampleRate(48000.0f);
    fft.prepareToPlay(48000.0, 512);
    // Set after preparing, because preparing picks a size of its own from the rate.
    fft.setResolution(512, true);
    ScriptedPlayHead stopped;
    stopped.sampleRate = 48000.0;
    // A stopped transport at a fixed 1000 sends each block to samples 1000 to 1511, the very
    // region that is read below.
    stopped.playing = false;
    stopped.timeInSamples = 1000;
    fft.getSharedPlayHead().updateFromDAW(&stopped);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<size_t> audioAllocations { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        for (int value = 1; ! done; ++value)
        {
            block.clear();
            // One value fills both channels. Successive blocks always differ, also where 999 is
            // followed by 0, so a mix of two blocks shows as unequal samples.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(block.getWritePointer(c), (float) (value % 1000), 512);
            AllocationCounter::Scope scope;
            fft.processBlock_internal(block, midi);
            audioAllocations += scope.count();
            ++blocks;
        }
    });

    FFT_Frame frame(512);
    int reads = 0, refused = 0, torn = 0;
    const auto end = juce::Time::getMillisecondCounter() + 1000;
    // Goes on past the second until one read has succeeded, so that the check for torn frames has
    // something to judge.
    while (juce::Time::getMillisecondCounter() < end || reads == 0)
    {
        if (! fft.read_STFT(1000, 512, &frame))
        {
            // A refusal is a proper answer while a block is landing; it is counted but does not
            // fail the test.
            ++refused;
            continue;
        }
        ++reads;
        for (int i = 1; i < 512; ++i)
            if (frame.timeData[i] != frame.timeData[0])
            {
                ++torn;
                break;
            }
    }
    done = true;
    audio.join();
    shared.setDeviceSampleRate(deviceRate);
    std::cout << reads << " reads, " << refused << " refused, " << blocks.load() << " blocks\n";
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(audioAllocations.load(), 0u);
}
