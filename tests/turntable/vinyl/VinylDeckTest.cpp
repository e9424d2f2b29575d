#include "support/AllocationCounter.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/DeckFixture.h"
#include "turntable/timecode/TimecodeCarrier.h"
#include "turntable/vinyl/VinylAdaptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
// The carrier as a turntable plays it into "Vinyl In": -6 dBFS, noise 60 dB below it.
TimecodeCarrier recordAt(double sampleRate, double speed)
{
    TimecodeCarrier carrier;
    carrier.sampleRate = sampleRate;
    carrier.setSpeed(TimecodeReader::msPinky, speed);
    carrier.noiseRms = carrier.amplitude / std::sqrt(2.0f) * 0.001f;
    return carrier;
}

// Means over consecutive windows of `window` samples.
std::vector<float> windowMeans(const std::vector<float>& speed, size_t from, size_t window)
{
    std::vector<float> means;
    for (size_t start = from; start + window <= speed.size(); start += window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i)
            sum += static_cast<double>(speed[i]);
        means.push_back(static_cast<float>(sum / static_cast<double>(window)));
    }
    return means;
}
} // namespace

TEST(VinylDeck, TheMainProcessorsDeckFollowsTheRecordAndItsMotorOnceVinylIsOff)
{
    TemporaryMakerFolders folders;
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    VantorelProcessor processor;
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);
    auto* deck = processor.getDeck();
    ASSERT_NE(deck, nullptr);
    processor.setVinylControl(0, TimecodeReader::msPinky);
    deck->getVinylAdaptor().setChannel(0);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    auto carrier = recordAt(rate, 1.0);
    auto play = [&](double seconds) {
        for (int done = 0; done < static_cast<int>(seconds * rate); done += block)
        {
            carrier.render(buffer);
            midi.clear();
            processor.processBlock(buffer, midi);
        }
        return deck->getLastSpeed();
    };

    // The record's speed multiplies the motor's, which settles just short of base speed (1 - 1/512) or, once
    // synced, at 1.
    const float motor = 0.999f;
    const float tolerance = 2.5e-3f;
    for (const double speed : { 1.0, 0.5, -1.0 })
    {
        carrier.setSpeed(TimecodeReader::msPinky, speed);
        EXPECT_NEAR(play(1.0), motor * static_cast<float>(speed), tolerance) << speed;
    }

    // "Vinyl" off: back on the motor at once, not frozen at the record's last speed.
    processor.setVinylControl(0, TimecodeReader::none);
    EXPECT_NEAR(play(0.1), motor, tolerance);
    carrier.amplitude = 0.0f; // a stopped record no longer holds the deck either
    EXPECT_NEAR(play(0.5), motor, tolerance);
}

TEST(VinylDeck, EitherInputPairOfAFourInputLayoutDrivesTheDeck)
{
    // Two turntables: one on inputs 1 and 2 at 1.3, one on inputs 3 and 4 at half speed.
    for (const int first : { 0, 2 })
    {
        SCOPED_TRACE(first);
        TemporaryMakerFolders folders;
        constexpr double rate = 44100.0;
        constexpr int block = 512;
        VantorelProcessor processor;
        processor.setPlayConfigDetails(4, 2, rate, block);
        ASSERT_EQ(processor.getTotalNumInputChannels(), 4);
        processor.prepareToPlay(rate, block);
        processor.setVinylControl(0, TimecodeReader::msPinky);
        processor.getDeck()->getVinylAdaptor().setChannel(first);

        juce::AudioBuffer<float> buffer(4, block);
        juce::MidiBuffer midi;
        auto onInputs12 = recordAt(rate, 1.3), onInputs34 = recordAt(rate, 0.5);
        for (int done = 0; done < static_cast<int>(rate); done += block)
        {
            onInputs12.render(buffer.getWritePointer(0), buffer.getWritePointer(1), block);
            onInputs34.render(buffer.getWritePointer(2), buffer.getWritePointer(3), block);
            midi.clear();
            processor.processBlock(buffer, midi);
        }
        EXPECT_NEAR(processor.getDeck()->getLastSpeed(), 0.999f * (first == 0 ? 1.3f : 0.5f), 5.0e-3f);
    }
}

TEST(VinylDeck, StepAndJitterOfTheDecksSpeedAt88kHz)
{
    // The deck's share of a speed step from 1.0 to 1.1, with the control filter as preparation leaves it
    // (10 Hz) and after "Freq" moves to 40 Hz at "BW" 50 %. Beside the plug-in's end-to-end figures these
    // separate the decoder from resampling and oversampling.
    struct Case
    {
        const char* name;
        float freq; // 0: as prepared
    };
    for (const auto& c : { Case { "filter as prepared (10 Hz)", 0.0f }, Case { "Freq 40 Hz, BW 50 %", 40.0f } })
    {
        SCOPED_TRACE(c.name);
        DeckFixture f(88200.0, 1024);
        auto& vinyl = f.deck->getVinylAdaptor();
        vinyl.setType(TimecodeReader::msPinky);
        vinyl.setChannel(0);
        if (c.freq > 0.0f)
        {
            vinyl.freq.setParamValue(c.freq);
            vinyl.bw.setParamValue(50.0f);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }

        auto carrier = recordAt(f.sampleRate, 1.0);
        std::vector<float> speed;
        f.input = [&](juce::AudioBuffer<float>& block) { carrier.render(block); };
        auto play = [&](double seconds) {
            for (int b = 0; b < static_cast<int>(seconds * f.sampleRate / f.blockSize); ++b)
            {
                f.run();
                const auto& path = f.deck->getSpeedPath();
                speed.insert(speed.end(), path.begin(), path.end());
            }
        };

        // The motor settles at 1 - 1/512 and auto-sync then resyncs it to exactly 1 (about 1 s in): the
        // third second is steady.
        play(3.0);
        const auto steady = windowMeans(speed, speed.size() * 2 / 3, 88); // 1 ms speeds of the third second
        const size_t stepAt = speed.size();
        carrier.setSpeed(TimecodeReader::msPinky, 1.1);
        play(1.0);

        size_t reached90 = stepAt;
        while (reached90 < speed.size() && speed[reached90] < 1.09f)
            ++reached90;
        const double to90Ms = 1000.0 * static_cast<double>(reached90 - stepAt) / f.sampleRate;
        const double settleMs = 1000.0 * settleSeconds(speed, stepAt, 1.1f, f.sampleRate);
        std::vector<float> steadyCopy(steady.begin(), steady.end());
        const double jitterPercent = 100.0 * relativeDeviation(steadyCopy, 0);
        std::cout << "[ figures  ] deck at 88.2 kHz, " << c.name << ": 90 % of the step in " << to90Ms
                  << " ms, within 1 % of 1.1 after " << settleMs << " ms, jitter at 1.0 " << jitterPercent << " %"
                  << std::endl;

        EXPECT_NEAR(steady.back(), 1.0f, 5.0e-3f);
        EXPECT_NEAR(speed.back(), 1.1f, 5.5e-3f);
        EXPECT_LT(settleMs, 500.0);
        EXPECT_LT(jitterPercent, 0.05);
    }
}

TEST(VinylDeck, TheProcessorWithVinylOnAllocatesNothingPerBlock)
{
    // 1024 host samples at 44.1 kHz reach the deck as 2048; a short block follows a long one.
    TemporaryMakerFolders folders;
    constexpr double rate = 44100.0;
    constexpr int block = 1024;
    VantorelProcessor processor;
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);
    processor.setVinylControl(0, TimecodeReader::msPinky);
    processor.getDeck()->getVinylAdaptor().setChannel(0);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);
    auto carrier = recordAt(rate, 1.0);
    size_t allocations = 0;
    int blocks = 0;
    for (const int n : { 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 64, 1024, 300, 1024 })
    {
        buffer.setSize(2, n, false, false, true);
        carrier.render(buffer);
        midi.clear();
        AllocationCounter::Scope scope;
        processor.processBlock(buffer, midi);
        const auto counted = scope.count();
        // The first blocks of a fresh processor may still set up (the default preset, the load fade).
        if (++blocks > 4)
            allocations += counted;
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_NEAR(processor.getDeck()->getLastSpeed(), 1.0f, 5.0e-3f);
}
