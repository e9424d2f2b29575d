// The swept filter heard: its default low-pass, character changes while it plays, audio-rate modulation of
// the cutoff, and blocks that allocate nothing.
#include "effects/dynamics/Swerlin.h"
#include "modulation/sources/AudioMod.h"
#include "support/AllocationCounter.h"
#include "support/EffectHarness.h"
#include "support/Meters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

void pump(int ms = 5) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// Channel 0 of the effect's output for a sine on both channels, after the first settle seconds.
std::vector<float> sineThrough(SwerlinProcessor& s, double rate, double hz, float amplitude, double seconds)
{
    EffectHarness harness(s);
    harness.prepare(rate, 512);
    juce::int64 written = 0;
    std::vector<float> out;
    harness.processBlocks((int) std::ceil(seconds * rate / 512.0),
                          [&](juce::AudioBuffer<float>& b, int) {
                              for (int i = 0; i < b.getNumSamples(); ++i)
                              {
                                  const auto v = (float) ((double) amplitude
                                                          * std::sin(twoPi * hz * (double) (written + i) / rate));
                                  b.setSample(0, i, v);
                                  b.setSample(1, i, v);
                              }
                              written += b.getNumSamples();
                          },
                          [&](const juce::AudioBuffer<float>& b, int) {
                              out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
                          });
    return out;
}

double gainDb(SwerlinProcessor& s, double rate, double hz)
{
    const float amplitude = 0.25f;
    const auto y = sineThrough(s, rate, hz, amplitude, 0.6);
    return Meters::toDb(Meters::toneAmplitude(y, hz, rate, 0.2) / (double) amplitude);
}
} // namespace

TEST(SwerlinAudio, TheNewEffectIsALowPassAtOneKilohertzAtEveryRate)
{
    {
        SwerlinProcessor s;
        EXPECT_NEAR(gainDb(s, 48000.0, 100.0), 0.0, 0.2);
        EXPECT_LT(gainDb(s, 48000.0, 10000.0), -80.0);
    }
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        SwerlinProcessor s;
        EXPECT_NEAR(gainDb(s, rate, 100.0), 0.0, 0.3);
    }
    pump();
}

TEST(SwerlinAudio, ACharacterChangeWhilePlayingFadesWithoutAStep)
{
    SwerlinProcessor s;
    EffectHarness harness(s);
    constexpr double rate = 48000.0;
    harness.prepare(rate, 512);
    juce::int64 written = 0;
    float previous = 0.0f, worst = 0.0f;
    harness.processBlocks(
        60,
        [&](juce::AudioBuffer<float>& b, int block) {
            if (block == 30)
                s.setTopology(SaturatedSVFType);
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const auto v = (float) (0.5 * std::sin(twoPi * 220.0 * (double) (written + i) / rate));
                b.setSample(0, i, v);
                b.setSample(1, i, v);
            }
            written += b.getNumSamples();
        },
        [&](const juce::AudioBuffer<float>& b, int block) {
            if (block >= 10) // past the effect's own fade-in
                worst = juce::jmax(worst, Meters::maxStep(b.getReadPointer(0), b.getNumSamples(), previous));
            previous = b.getSample(0, b.getNumSamples() - 1);
        });
    EXPECT_EQ(s.filter.getCurrentType(), (int) SaturatedSVFType);
    EXPECT_FALSE(s.filter.swapPending.load());
    EXPECT_LT(worst, 0.05f);
    pump();
}

TEST(SwerlinThreads, TwoCharacterRequestsWithinOneBlockLeaveTheNewer)
{
    SwerlinProcessor s;
    EffectHarness harness(s);
    harness.prepare(48000.0, 256);
    harness.checkBlocks = false; // counted on this thread only; the blocks run on the other
    auto& shared = s.getSharedData();
    shared.setDeviceSampleRate(48000.0);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        juce::int64 written = 0;
        while (running.load())
        {
            for (int i = 0; i < 256; ++i)
            {
                const auto v = (float) (0.25 * std::sin(twoPi * 300.0 * (double) (written + i) / 48000.0));
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            written += 256;
            s.processBlock(buffer, midi);
            ++blocks;
        }
    });

    const int pairs[][2] = { { LadderFilterType, MirrorSVFType },
                             { SaturatedSVFType, UnifiedSVFType },
                             { MorphFilterType, LinearSVFType },
                             { FormantFilterType, SallenKeyFilterType } };
    for (const auto& pair : pairs)
    {
        s.setTopology(pair[0]);
        s.setTopology(pair[1]);
        const int seen = blocks.load();
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while ((s.filter.swapPending.load() || blocks.load() < seen + 2)
               && juce::Time::getMillisecondCounter() < deadline)
            pump(1);
        EXPECT_EQ(s.filter.getCurrentType(), pair[1]);
        EXPECT_EQ(s.filter.getTopologyInForce(), pair[1]);
    }
    running = false;
    audio.join();
    pump();
}

TEST(SwerlinAudio, AnAudioSourceOnFreqMovesTheCutoffWithinTheBlock)
{
    // The sidechain holds 1 in the first half of each block and 0 in the second: with Freq at 100 Hz and
    // the source at full depth, the cutoff opens to the top of its range for the first half only, and a
    // 1 kHz tone passes only there. The halves are long enough for the closed filter's ringing to die.
    constexpr double rate = 48000.0;
    constexpr int n = 4096;
    SwerlinProcessor s;
    EffectHarness harness(s);
    harness.prepare(rate, n);
    s.setRunModulation(true);
    auto& freq = *s.getMidiParam(SwerlinProcessor::freqIndex);
    freq.setParamValue(100.0f);

    auto source = s.addMod(AutoMod::AUDIO);
    auto* audio = dynamic_cast<AudioMod*>(source.get());
    ASSERT_NE(audio, nullptr);
    const int sourceSlot = s.getNumModSources() - 1;
    for (int i = 0; i < audio->sources.size(); ++i)
        if (audio->sources[i].channel == 2)
            audio->sourceIndex = i;
    audio->getTimeParam().setParamValue(0.0f);
    audio->getStepParam().setParamValue(0.0f);
    audio->getDepthParam().setParamValue(100.0f);
    audio->addLink(&freq, 1.0f);

    juce::AudioBuffer<float> buffer(4, n);
    juce::MidiBuffer midi;
    juce::int64 written = 0;
    // The tone's level in the last quarter of each half of the block, in dB below its input.
    const auto runBlock = [&] {
        for (int i = 0; i < n; ++i)
        {
            const auto v = (float) (0.25 * std::sin(twoPi * 1000.0 * (double) (written + i) / rate));
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
            buffer.setSample(2, i, i < n / 2 ? 1.0f : 0.0f);
            buffer.setSample(3, i, i < n / 2 ? 1.0f : 0.0f);
        }
        written += n;
        s.processBlock(buffer, midi);
        const auto level = [&](int from) {
            double sum = 0.0;
            for (int i = from; i < from + n / 8; ++i)
                sum += (double) buffer.getSample(0, i) * (double) buffer.getSample(0, i);
            return Meters::toDb(std::sqrt(sum / (n / 8)) / (0.25 / std::sqrt(2.0)));
        };
        return std::pair { level(3 * n / 8), level(7 * n / 8) };
    };

    for (int b = 0; b < 40; ++b)
        runBlock();
    const auto [open, closed] = runBlock();
    EXPECT_GT(open, -3.0);
    EXPECT_LT(closed, -40.0);

    // Without the source the filter runs at Freq's own value again.
    s.setMod(sourceSlot, AutoMod::NONE);
    for (int b = 0; b < 10; ++b)
        runBlock();
    const auto [first, second] = runBlock();
    EXPECT_LT(first, -40.0);
    EXPECT_LT(second, -40.0);
    pump();
}

TEST(SwerlinAudio, SteadyBlocksAllocateNothingWhileTheHostAutomatesFreq)
{
    // The blocks run on a thread of their own, as a host's audio thread: a change made there must reach the
    // message thread without a post.
    SwerlinProcessor s;
    EffectHarness harness(s);
    auto& freq = *s.getMidiParam(SwerlinProcessor::freqIndex);
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } listener;
    pump(50);
    s.addChangeListener(&listener);
    for (double rate : { 48000.0, 96000.0 }) // a new rate prepares everything again
    {
        SCOPED_TRACE(rate);
        harness.prepare(rate, 512);
        auto& buffer = harness.getBuffer();
        std::size_t worst = 0;
        std::thread audio([&] {
            juce::MidiBuffer midi;
            midi.ensureSize(256);
            for (int b = 0; b < 60; ++b)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample(c, i, 0.2f * (float) std::sin(0.05 * (double) (b * 512 + i)));
                AllocationCounter::Scope scope;
                // The host's write; every other block as a change the parameter's listeners hear of.
                const float v = 0.3f + 0.4f * (float) (b % 7) / 7.0f;
                if (b % 2 == 0)
                    freq.setValue(v);
                else
                    freq.setValueNotifyingHost(v);
                s.processBlock(buffer, midi);
                worst = juce::jmax(worst, scope.count());
            }
        });
        audio.join();
        EXPECT_EQ(worst, 0u);

        // The changes still reach the effect's listeners (the graph, the editor) on the message thread.
        pump(80);
        EXPECT_GE(listener.count, 1);
        listener.count = 0;
    }
    s.removeChangeListener(&listener);
}
