#pragma once

#include "support/ScriptedPlayHead.h"
#include "turntable/deck/TurntableManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>

// A deck manager with its decks, prepared at one internal rate and block size and run block by block on
// the calling thread, with a host transport of the test's own in the shared play head.
struct DeckFixture
{
    explicit DeckFixture(double rate = 48000.0, int block = 512, int decks = 1) : sampleRate(rate), blockSize(block)
    {
        shared->setInternalSampleRate(static_cast<float>(rate));
        shared->setInternalBlockSize(block);
        manager.createTurntables(decks);
        deck = manager.getTurntable(0);
        manager.prepareToPlay(rate, block);
        buffer.setSize(2, block);
        midi.ensureSize(1024);
        host.sampleRate = rate;
        setHost(120.0, 4, 0.0);
    }

    // Tempo, bar and position (in quarter notes) of the shared play head.
    void setHost(double bpm, int numerator, double ppq)
    {
        host.bpm = bpm;
        host.numerator = numerator;
        host.timeInSamples = static_cast<juce::int64>(std::llround(ppq * 60.0 / bpm * sampleRate));
        shared->getPlayHead().updateFromDAW(&host);
    }

    // Runs blocks of the given length on silence, or on what `input` writes; the host transport moves on
    // by each.
    void run(int blocks = 1, int length = -1)
    {
        const int n = length < 0 ? blockSize : length;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, n);
            if (input)
                input(block);
            else
                block.clear();
            midi.clear();
            manager.processBlock(block, midi);
            host.advance(n);
            shared->getPlayHead().updateFromDAW(&host);
        }
    }

    // A carrier on the vinyl input from now on: a sine on the left and its cosine on the right, the pair a
    // control record plays forwards at its nominal speed.
    void playCarrier(double frequency, float level)
    {
        input = [this, frequency, level, phase = 0.0](juce::AudioBuffer<float>& block) mutable {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;
                block.setSample(0, i, level * static_cast<float>(std::sin(phase)));
                block.setSample(1, i, level * static_cast<float>(std::cos(phase)));
            }
        };
    }

    MidiParam& param(Turntable::Param p) const { return deck->param(p); }

    juce::SharedResourcePointer<MySharedData> shared;
    double sampleRate;
    int blockSize;
    TurntableManager manager;
    Turntable* deck = nullptr;
    ScriptedPlayHead host;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::function<void(juce::AudioBuffer<float>&)> input;
};
