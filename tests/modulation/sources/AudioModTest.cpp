/*
 * Feeds the audio follower constant blocks, a ramp or a sine and reads back the signal it derives
 * for modulation. Most tests first call direct, which turns smoothing and stepping off so that
 * output samples can be compared with the input exactly, and then switch on the one feature under
 * test. The last test runs the follower beside a wave generator on one target parameter, in the
 * order accumulate, clear, process, to check buffer limits and allocations.
 */
#include "modulation/sources/AudioMod.h"
#include "modulation/sources/WaveGenMod.h"

#include "modulation/sources/ModSourceTestSupport.h"

#include "support/AllocationCounter.h"

#include <cmath>

namespace
{
// perChannel may not list more values than there are channels. A channel without a value keeps the
// uninitialised contents of a new AudioBuffer.
juce::AudioBuffer<float> constantBlock(int channels, int samples, std::initializer_list<float> perChannel)
{
    juce::AudioBuffer<float> b(channels, samples);
    int c = 0;
    for (float v : perChannel)
        juce::FloatVectorOperations::fill(b.getWritePointer(c++), v, samples);
    return b;
}

// Plain following: no smoothing, no steps, signed.
void direct(AudioMod& m)
{
    m.getTimeParam().setParamValue(0.0f);
    m.getStepParam().setParamValue(0.0f);
    // Range at 1 passes the sign through, at 0 the follower gives the magnitude.
    m.getRangeParam().updateValue(1.0f, true, 0.0);
}
} // namespace

using AudioModTest = ModSourceTest;

// The expected values fit (dB + 80) / 80: 0.1 is -20 dB and gives 60 / 80 = 0.75. An input of
// 1.0e-5 is -100 dB, below that floor, and gives 0.
TEST_F(AudioModTest, LogModeMapsDecibelsOntoZeroToOne)
{
    EXPECT_EQ(AudioMod().getStepParam().getParamValue(), 0.0f) << "\"Off\" at construction";

    EXPECT_NEAR(AudioMod::logMap(0.1f), 0.75f, 1e-5f);
    EXPECT_NEAR(AudioMod::logMap(1.0e-5f), 0.0f, 1e-6f);
    EXPECT_NEAR(AudioMod::logMap(-0.1f), -0.75f, 1e-5f) << "the sign stays";
    EXPECT_NEAR(AudioMod::logMap(1.0f), 1.0f, 1e-6f);

    AudioMod m;
    direct(m);
    m.getLogModeParam().setParamValue(1.0f);
    const auto block = constantBlock(1, 64, { 0.1f });
    m.processAudioModulation(block, 48000.0, 120.0, nullptr, nullptr);
    EXPECT_NEAR(m.getSignal()[63], 0.75f, 1e-5f);
}

TEST_F(AudioModTest, RangeOffFollowsTheMagnitude)
{
    for (const auto& [range, expected] : { std::pair { 0.0f, 0.5f }, std::pair { 1.0f, -0.5f } })
    {
        AudioMod m;
        direct(m);
        // Replaces the range that direct has just set. The input peak is a magnitude in both
        // cases, so it stays 0.5 while the signal changes sign.
        m.getRangeParam().updateValue(range, true, 0.0);
        const auto block = constantBlock(1, 32, { -0.5f });
        m.processAudioModulation(block, 48000.0, 120.0, nullptr, nullptr);
        EXPECT_FLOAT_EQ(m.getSignal()[0], expected);
        EXPECT_FLOAT_EQ(m.inputPeak.load(), 0.5f);
    }
}

TEST_F(AudioModTest, StepHoldsEachValueForItsLength)
{
    AudioMod m;
    direct(m);
    // The step counts in beats: at 120 BPM and 48000 a beat is 24000 samples, and a sixteenth of
    // it is 1500. The 6000 samples of the block therefore hold four steps, with ramp values 0,
    // 0.25, 0.5 and 0.75.
    m.getStepParam().setParamValue(1.0f / 16.0f);
    ASSERT_NEAR(m.getStepParam().getParamValue(), 0.0625f, 1e-6f);

    constexpr int n = 6000;
    std::vector<float> ramp((size_t) n);
    for (int k = 0; k < n; ++k)
        ramp[(size_t) k] = (float) k / (float) n;
    juce::AudioBuffer<float> block(1, n);
    // The block is silent, so whatever the signal shows must come from the ramp passed as a
    // separate pointer.
    block.clear();
    m.processAudioModulation(block, 48000.0, 120.0, ramp.data(), nullptr);

    const float* s = m.getSignal();
    for (int step = 0; step < 4; ++step)
    {
        const float held = ramp[(size_t) (step * 1500)];
        for (int k = step * 1500 + 200; k < (step + 1) * 1500; ++k)
            ASSERT_NEAR(s[k], held, 1e-4f) << k;
    }
    EXPECT_FLOAT_EQ(s[1500], ramp[1500]) << "a new value every 1500 samples";
    EXPECT_FLOAT_EQ(s[1499], ramp[0]);
}

TEST_F(AudioModTest, SourceChannelFallsBackToTheLastOfTheBlock)
{
    const auto block = constantBlock(2, 16, { 0.1f, 0.6f });
    AudioMod m;
    direct(m);
    m.processAudioModulation(block, 48000.0, 120.0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(m.getSignal()[0], 0.1f) << "no sources: channel 0";

    m.sources.add({ "input", "Input", 0, false, nullptr });
    m.sources.add({ "sidechain", "Sidechain", 2, false, nullptr });
    // Two fallbacks follow each other: index 7 becomes 1, the sidechain entry, and its channel 2
    // does not exist in a stereo block, so the last channel is read, which holds 0.6.
    m.sourceIndex = 7; // clamped to the last entry
    ASSERT_EQ(m.sources.getReference(1).channel, 2);
    m.processAudioModulation(block, 48000.0, 120.0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(m.getSignal()[0], 0.6f);
}

TEST_F(AudioModTest, SceneKeepsDepthRangeAndSourceOnly)
{
    AudioMod m;
    m.getDepthParam().setParamValue(80.0f);
    m.getSkewParam().setParamValue(30.0f);
    m.sourceIndex = 1;
    juce::ValueTree scene("mod0");
    m.saveScene(scene);

    AudioMod copy;
    // A value unlike both the saved 30 and the default shows that loading leaves the skew alone.
    copy.getSkewParam().setParamValue(-10.0f);
    copy.loadScene(scene);
    EXPECT_NEAR(copy.getDepthParam().getParamValue(), 80.0f, 1e-4f);
    EXPECT_EQ(copy.sourceIndex.load(), 1);
    EXPECT_NEAR(copy.getSkewParam().getParamValue(), -10.0f, 1e-4f) << "not in the record";
    // Identifier and shown name differ for this parameter, so a change to the label must leave the
    // identifier as it is.
    EXPECT_EQ(copy.getTimeParam().getIdentifier().toString(), "Speed");
    EXPECT_EQ(copy.getTimeParam().getName(), "Time");
    EXPECT_EQ(copy.getLogModeParam().getName(), "Log Mode");
}

// An internal block twice the modulation storage: every write stays inside it and every value is finite.
TEST_F(AudioModTest, LongBlockWithAudioSourceAndLfoStaysInsideTheBuffers)
{
    constexpr int n = 16384;
    setRate(88200.0f);
    MidiParam target("Target", juce::NormalisableRange<float>(0.0f, 1.0f));
    target.setProcessorParameter(true);
    auto* object = target.getParam();
    object->prepareAudioModBuffer();
    object->audioRateFlag = true;

    AutoMod::Ptr lfo = new WaveGenMod();
    lfo->addLink(&target, 0.5f);
    auto* audio = new AudioMod();
    // The holder owns the follower, while the raw pointer gives access to the AudioMod methods
    // that the base type lacks.
    AutoMod::Ptr audioHolder = audio;
    audio->addLink(&target, 0.5f);
    audio->getTimeParam().setParamValue(2.0f);

    AutoMod::SourceList sources;
    // Only the wave generator goes through the source list and gets a state. The follower is run
    // directly with the audio block.
    sources.add(lfo);
    AutoMod::StateList states, none;
    AutoMod::syncStatesArray(states, sources);

    juce::AudioBuffer<float> block(2, n);
    // Channel 0 is enough, because a follower without source entries reads that one.
    for (int k = 0; k < n; ++k)
        block.setSample(0, k, std::sin((float) k * 0.01f));

    for (int round = 0; round < 3; ++round)
    {
        AllocationCounter::Scope allocations;
        auto state = states[0];
        state->numSamples = n;
        lfo->processAutomation(state);
        // Reset in each round, or the contributions of earlier rounds would add up.
        object->modulationAccumulator = 0.0f;
        // As the driver does: the per-sample buffers take the block's last piece of at most 8192 samples.
        AutoMod::accumulateModValues(sources, states, none, AutoMod::maxBlockSamples, true, true, nullptr);
        object->clearAudioModBuffer(n);
        audio->processAudioModulation(block, 88200.0, 120.0, nullptr, nullptr);
        // The first round may still allocate while things are set up; from the second on, the
        // whole pass has to do without.
        if (round > 0)
        {
            EXPECT_EQ(allocations.count(), 0u);
        }

        // The state was asked for 16384 samples, yet its output may not grow past the 8192 that
        // the modulation storage holds.
        EXPECT_LE(state->output.size(), AutoMod::maxBlockSamples);
        EXPECT_TRUE(std::isfinite(object->modulationAccumulator));
        for (int k = 0; k < ParameterValueObject::maxModulationBlock; ++k)
        {
            ASSERT_TRUE(std::isfinite(object->getModBuffer()[k])) << k;
            ASSERT_TRUE(std::isfinite(object->getAudioModBuffer()[k])) << k;
        }
    }
    EXPECT_TRUE(object->writtenMark);
}
