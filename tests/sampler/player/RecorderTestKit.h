#pragma once

#include "sampler/player/LoopRecordHelper.h"
#include "sampler/player/SamplerTestKit.h"

#include <functional>

// A player that records a ramp: every input sample has its own value (the right channel the negative of
// the left), so where each one lands in the clip shows what the recorder did with it.
struct RecorderTest : SamplerTest
{
    static constexpr int measure = 88200; // one 4/4 bar at 120 bpm and 44.1 kHz

    static float ramp(int i) { return 1.0e-6f * (float) (i + 1); }

    // Runs the player on numSamples of ramp, in blocks of at most the prepared size, counting on from fed.
    // Allocates nothing itself, so that the player's allocations can be counted around it.
    void feed(int numSamples)
    {
        juce::MidiBuffer midi;
        while (numSamples > 0)
        {
            const int n = std::min(block, numSamples);
            auto& b = feedBuffer;
            b.setSize(2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                b.setSample(0, i, ramp(fed + i));
                b.setSample(1, i, -ramp(fed + i));
            }
            player.processBlock_internal(b, midi);
            fed += n;
            numSamples -= n;
        }
    }

    static bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return done();
    }

    // A recording started on the message thread writes from the next block on.
    void startRecording(SamplePlayer::PlayMode mode)
    {
        player.setPlayMode(mode);
        player.recordNewClip();
        ASSERT_TRUE(player.isRecording());
        fed = 0;
    }

    const juce::AudioBuffer<float>& clipAudio() { return player.getClip().getBuffer(); }

    int fed = 0;
    juce::AudioBuffer<float> feedBuffer { 2, block };
};
