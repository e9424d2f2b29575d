#pragma once

#include "sampler/player/SamplePlayer.h"
#include "support/ScriptedPlayHead.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

// A deck stand-in: the speed array and the scratch flag a linked player reads.
struct FakeDeck : DeckLink
{
    bool isDeckScratching() const override { return scratching; }
    float getDeckPlaySpeed() const override { return playSpeed; }
    const float* getDeckSpeedPath(int& numSpeeds) const override
    {
        numSpeeds = speeds.size();
        return speeds.begin();
    }

    bool scratching = false;
    float playSpeed = 0.0f;
    juce::Array<float> speeds;
};

// One player prepared at 44.1 kHz and 256 samples with a running host transport, and helpers that fill
// its clip and run its renderer block by block.
struct SamplerTest : ::testing::Test
{
    static constexpr double rate = 44100.0;
    static constexpr int block = 256;

    SamplerTest()
    {
        player.getSharedData().setInternalSampleRate((float) rate);
        player.setPlayHead(&head);
        player.getSharedPlayHead().updateFromDAW(&head);
        player.prepareToPlay(rate, block);
    }

    // Both channels at value from start, up to the next step.
    static juce::AudioBuffer<float> steps(int length, std::initializer_list<std::pair<int, float>> levels)
    {
        juce::AudioBuffer<float> b(2, length);
        b.clear();
        for (auto [from, value] : levels)
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(b.getWritePointer(c, from), value, length - from);
        return b;
    }

    void load(const juce::AudioBuffer<float>& audio)
    {
        player.getClip().setSampleRate((float) rate);
        player.getClip().setBuffer(audio);
    }

    // The renderer's block (the player's own stage of the pipeline) on a block of input.
    juce::AudioBuffer<float> render(float input = 0.0f)
    {
        juce::AudioBuffer<float> b(2, block);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(b.getWritePointer(c), input, block);
        juce::MidiBuffer midi;
        player.processBlock_internal(b, midi);
        return b;
    }

    void renderBlocks(int count)
    {
        for (int i = 0; i < count; ++i)
            render();
    }

    void setTransport(bool playing)
    {
        head.playing = playing;
        player.getSharedPlayHead().updateFromDAW(&head);
    }

    TemporaryMakerFolders folders;
    ScriptedPlayHead head;
    SamplePlayer player;
};
