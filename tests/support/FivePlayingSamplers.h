#pragma once

#include "sampler/AudioClip.h"
#include "sampler/player/SamplePlayer.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// The main screen's busiest deck: a main processor whose five sample players each hold a clip of beats,
// from memory, at its own level (-6 dB down to -30 dB) and offset, and play it through deck 0. For the
// review pictures and the benchmarks of the deck's views, which have no test fixture.
namespace FivePlayingSamplers
{
constexpr int count = 5;

// Noise bursts on every quarter note at 120 bpm, each decaying over 200 ms, with a softer one between.
inline juce::AudioBuffer<float> beats(double rate, double seconds, float amplitude, int offsetSamples)
{
    juce::AudioBuffer<float> b(2, (int) (rate * seconds));
    juce::Random random(offsetSamples + 1);
    const int quarter = (int) (rate * 0.5);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const int inBeat = (i + offsetSamples) % quarter;
        const float burst = std::exp(-(float) inBeat / (float) (0.04 * rate))
                            + 0.4f * std::exp(-(float) std::abs(inBeat - quarter / 2) / (float) (0.02 * rate));
        const float v = amplitude * burst * (2.0f * random.nextFloat() - 1.0f);
        b.setSample(0, i, v);
        b.setSample(1, i, v);
    }
    return b;
}

// Loads the clips, prepares the processor with the play head at the rate and block size, starts every
// player 5 s into its clip (so that the views have audio on both sides of the play position) and runs
// blocks until all of them play. False when one never does.
inline bool start(VantorelProcessor& processor, juce::AudioPlayHead& head, double rate, int blockSize)
{
    processor.setPlayHead(&head);
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
    if (auto* deck = processor.getDeck())
        deck->setPlayHead(&head);
    // The settings load on the object's own thread and need the message loop; a player started before
    // they are in would be reset by them.
    for (int wait = 0; wait < 500 && ! processor.getSharedData().isSettingsLoaded(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    for (int i = 0; i < count; ++i)
    {
        auto* player = processor.getSampler(i);
        if (player == nullptr)
            return false;
        player->getClip().setSampleRate((float) rate);
        player->getClip().setBuffer(beats(rate, 20.0, 0.5f * std::pow(0.5f, (float) i), 2700 * i));
    }

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        bool all = true;
        for (int i = 0; i < count; ++i)
        {
            auto* player = processor.getSampler(i);
            if (! player->isPlaying())
            {
                all = false;
                if (attempt % 10 == 0)
                    player->play((int) (5.0 * rate), 1.0f, false);
            }
        }
        if (all)
            return true;
        buffer.clear();
        processor.processBlock(buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return false;
}

// Lets the processor's own threads finish their work before it goes: they wait for the message loop.
inline void finish(VantorelProcessor& processor)
{
    for (int wait = 0; wait < 500 && (processor.isLoading() || processor.isSaving()); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    processor.releaseResources();
    if (auto* deck = processor.getDeck())
        deck->setPlayHead(nullptr);
    processor.setPlayHead(nullptr);
}
} // namespace FivePlayingSamplers
