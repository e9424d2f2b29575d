// A timecoded record driving the deck through the built VST3 bundle: the vinyl settings are written by an
// in-process processor, as a user's would be, the host feeds the carrier on "Vinyl In", and the speed is
// read from the sound of sampler 0's quadrature clip on "Out".
#include "support/Vst3DeckRun.h"
#include "turntable/deck/Turntable.h"
#include "turntable/timecode/TimecodeCarrier.h"
#include "turntable/vinyl/VinylAdaptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr double toneHz = 1000.0;

// The record as a turntable plays it into "Vinyl In": type 1 at -6 dBFS, noise 60 dB below the carrier.
Vst3DeckRun::Phase recordAt(TimecodeCarrier& carrier, double seconds, double speed)
{
    return { seconds, speed, [&carrier, speed](juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, juce::int64) {
                carrier.setSpeed(TimecodeReader::msPinky, speed);
                carrier.render(buffer.getWritePointer(0), buffer.getWritePointer(1), buffer.getNumSamples());
            } };
}
} // namespace

TEST(Vst3Vinyl, TheRecordOnVinylInSetsTheSpeedOfTheClipOnOut)
{
    Vst3DeckRun::TemporaryHome home;
    ASSERT_TRUE(Vst3DeckRun::writeSettings([](Turntable& deck) {
        deck.getVinylAdaptor().setType(TimecodeReader::msPinky);
        deck.getVinylAdaptor().setChannel(0);
    }));
    const auto clip = Vst3DeckRun::writeQuadratureClip(home.getRoot(), 44100.0, toneHz, 20.0);
    ASSERT_TRUE(clip.existsAsFile());
    juce::String error;
    const auto state = Vst3DeckRun::stateWithPlayerClip(clip, error);
    ASSERT_GT(state.getSize(), 0u) << error;

    struct Host
    {
        double rate;
        int block;
    };
    for (const auto host : { Host { 44100.0, 512 }, Host { 48000.0, 64 } })
    {
        const auto name = juce::String(host.rate / 1000.0, 1) + " kHz / " + juce::String(host.block);
        SCOPED_TRACE(name);
        TimecodeCarrier carrier;
        carrier.sampleRate = host.rate;
        carrier.noiseRms = carrier.amplitude / std::sqrt(2.0f) * 0.001f;
        const std::vector<Vst3DeckRun::Phase> phases { recordAt(carrier, 2.0, 1.0), recordAt(carrier, 2.0, 0.5),
                                                       recordAt(carrier, 2.0, -1.0), recordAt(carrier, 2.0, 1.0),
                                                       recordAt(carrier, 2.0, 1.1) };
        const auto run = Vst3DeckRun::play(state, host.rate, host.block, phases);
        ASSERT_TRUE(run.created) << run.error;
        ASSERT_TRUE(run.audible) << "sampler 0 is silent after \"Play 1\"";

        const auto figures = Vst3DeckRun::measure(run, phases, host.rate, toneHz);
        ASSERT_EQ(figures.settled.size(), phases.size());
        for (size_t p = 0; p < phases.size(); ++p)
            EXPECT_NEAR(figures.settled[p], phases[p].expected, 0.005 * std::abs(phases[p].expected)) << "phase " << p;
        std::cout << "[ figures  ] vinyl through the bundle at " << name << ": 90 % of the step 1.0 -> 1.1 in "
                  << figures.to90Ms << " ms, within 1 % after " << figures.within1Ms << " ms, jitter at 1.0 "
                  << figures.jitterPercent << " % (the reader alone: 47 ms, below 0.002 %; an open-source "
                  << "timecode DJ program: 90 % in about 14 ms at 48 kHz, about 0.04 %)" << std::endl;
    }
}

TEST(Vst3Vinyl, AStoredControlFilterOf40HzTakesASpeedStepWithin20ms)
{
    // The user's "Freq" reaches the decoder, and stays there when the host prepares again once the settings
    // have loaded: 90 % of a step from 1.0 to 1.1 within 20 ms.
    Vst3DeckRun::TemporaryHome home;
    ASSERT_TRUE(Vst3DeckRun::writeSettings([](Turntable& deck) {
        deck.getVinylAdaptor().setType(TimecodeReader::msPinky);
        deck.getVinylAdaptor().setChannel(0);
        deck.getVinylAdaptor().freq.setParamValue(40.0f);
    }));
    const auto clip = Vst3DeckRun::writeQuadratureClip(home.getRoot(), 44100.0, toneHz, 10.0);
    ASSERT_TRUE(clip.existsAsFile());
    juce::String error;
    const auto state = Vst3DeckRun::stateWithPlayerClip(clip, error);
    ASSERT_GT(state.getSize(), 0u) << error;

    for (const auto& [rate, block] : { std::pair { 44100.0, 512 }, std::pair { 48000.0, 64 } })
    {
        SCOPED_TRACE(juce::String(rate / 1000.0, 1) + " kHz / " + juce::String(block));
        TimecodeCarrier carrier;
        carrier.sampleRate = rate;
        carrier.noiseRms = carrier.amplitude / std::sqrt(2.0f) * 0.001f;
        const std::vector<Vst3DeckRun::Phase> phases { recordAt(carrier, 2.0, 1.0), recordAt(carrier, 1.0, 1.1) };
        const auto run = Vst3DeckRun::play(state, rate, block, phases, true);
        ASSERT_TRUE(run.created) << run.error;
        ASSERT_TRUE(run.audible) << "sampler 0 is silent after \"Play 1\"";

        const auto figures = Vst3DeckRun::measure(run, phases, rate, toneHz);
        EXPECT_NEAR(figures.settled.back(), 1.1, 0.005 * 1.1);
        EXPECT_LE(figures.to90Ms, 20.0);
        EXPECT_GT(figures.to90Ms, 0.0);
        std::cout << "[ figures  ] \"Freq\" 40 Hz through the bundle: 90 % of the step 1.0 -> 1.1 in " << figures.to90Ms
                  << " ms" << std::endl;
    }
}
