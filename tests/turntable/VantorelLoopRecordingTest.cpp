// Loop recording inside the main processor: a learnt controller arms and stops the recording of the
// deck's input ("Vinyl In"), the bar grid ends it, and the player plays the loop; outside loop mode the
// recording is the input itself.
#include "framework/learn/MidiMessageParsed.h"
#include "sampler/player/SamplePlayer.h"
#include "support/ProcessorFixture.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double hostRate = 44100.0;
constexpr int hostBlock = 512;
constexpr int controller = 20;

struct LoopRecordingInProcessor : ::testing::Test
{
    LoopRecordingInProcessor()
    {
        EXPECT_TRUE(fixture.prepare(hostRate, hostBlock));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_TRUE(waitForStateLoad(processor));
        EXPECT_TRUE(waitForStateLoad(*processor.getDeck()));
        for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
            EXPECT_TRUE(waitForStateLoad(*processor.getSampler(i)));
        // The deck at exactly normal speed, from the host's "Scratch".
        processor.setToUseAutomation(true);
        processor.getMidiParam(1)->setParamValue(1.0f);
    }

    SamplePlayer& player(int i) { return *processor.getSampler(i); }

    void learnRecordController(int i)
    {
        MidiMessageParsed message(juce::MidiMessage::controllerEvent(1, controller, 127), juce::String());
        player(i).getMidiParam(SamplePlayer::recordParam)->mapMidiCommand(message);
    }

    // One host block: the input signal (silence while muted), a controller press when asked, then the
    // player's timer and messages. Channel 0 of "Out" is appended to out.
    void block(bool press = false)
    {
        fixture.processBlocks(
            1,
            [&](juce::AudioBuffer<float>& b, int) {
                for (int i = 0; i < b.getNumSamples(); ++i, ++inputSample)
                    for (int c = 0; c < b.getNumChannels(); ++c)
                        b.setSample(c, i, muted ? 0.0f : input(inputSample));
                if (press)
                    fixture.getMidi().addEvent(juce::MidiMessage::controllerEvent(1, controller, 127), 0);
            },
            [&](const juce::AudioBuffer<float>& b, const juce::MidiBuffer&, int) {
                out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
            });
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }

    double ppq() const { return const_cast<ProcessorFixture&>(fixture).getPlayHead().ppqPosition(); }

    std::function<float(int)> input = [](int i) {
        return 0.25f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / hostRate);
    };
    bool muted = false;
    int inputSample = 0;
    std::vector<float> out;

    TemporaryMakerFolders folders;
    VantorelProcessor processor;
    ProcessorFixture fixture { processor };
};

double peakDb(const std::vector<float>& y, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < to; ++i)
        p = std::max(p, std::abs(y[i]));
    return 20.0 * std::log10(static_cast<double>(std::max(p, 1.0e-12f)));
}
} // namespace

TEST_F(LoopRecordingInProcessor, ALearntControllerRecordsALoopThatPlaysOnTheBarGrid)
{
    auto& p = player(0);
    p.setPlayMode(SamplePlayer::Loop);
    learnRecordController(0);
    block(true);
    const auto pressed = juce::Time::getMillisecondCounter();
    while (! p.isRecording() && juce::Time::getMillisecondCounter() - pressed < 200)
        block();
    ASSERT_TRUE(p.isRecording());
    EXPECT_LE(juce::Time::getMillisecondCounter() - pressed, (juce::uint32) SamplePlayer::timerIntervalMs + 20);

    while (ppq() < 4.0 * 2.5)
        block();
    block(true); // the stop is asked for; it lands on the bar grid
    EXPECT_TRUE(p.isStopAtBar());
    while (p.isRecording() && ppq() < 4.0 * 4.0)
        block();
    ASSERT_FALSE(p.isRecording());
    const double stoppedAt = std::fmod(ppq(), 4.0);
    EXPECT_GT(stoppedAt, 0.15);
    EXPECT_LT(stoppedAt, 0.35);

    muted = true;
    for (int i = 0; i < 400 && (p.isFinishingRecording() || ! p.isPlaying()); ++i)
        block();
    ASSERT_TRUE(p.isPlaying());
    const int loopInternal = (int) p.clipLength();
    ASSERT_GT(loopInternal, 0);
    EXPECT_EQ(loopInternal % p.measureLength(), 0) << "whole measures";
    const auto loopHost = (size_t) std::lround(loopInternal * hostRate / p.getSampleRate());

    // Two more passes of the loop with the input muted.
    out.clear();
    while (out.size() < 2 * loopHost + (size_t) hostBlock)
        block();
    // Away from the fold at the loop's start, the recorded sine at its level.
    const size_t from = loopHost / 4, to = from + (size_t) hostRate / 2;
    EXPECT_NEAR(peakDb(out, from, to), -12.04, 0.5);
    // Past the fade-in of the loop's first start, every sample comes back one loop later.
    float largest = 0.0f;
    for (size_t i = 4096; i + loopHost < out.size(); ++i)
        largest = std::max(largest, std::abs(out[i + loopHost] - out[i]));
    EXPECT_LT(largest, 1.0e-3f) << "the output repeats with the loop's length";
}

TEST_F(LoopRecordingInProcessor, AOneShotRecordingPlaysBackAsTheInput)
{
    auto& p = player(1);
    learnRecordController(1);
    // A tone whose level swells slowly, so that only one alignment matches.
    input = [](int i) {
        const double t = i / hostRate, twoPi = 2.0 * juce::MathConstants<double>::pi;
        return (float) ((0.15 + 0.1 * std::sin(twoPi * 0.7 * t)) * std::sin(twoPi * 440.0 * t));
    };
    block(true); // recorded from this block on
    ASSERT_TRUE(p.isRecording());
    while (inputSample < 3 * (int) hostRate) // 1.5 measures
        block();
    block(true);
    ASSERT_FALSE(p.isRecording());
    for (int i = 0; i < 20 && p.isFinishingRecording(); ++i)
        block();
    EXPECT_NEAR(p.clipLength(), 1.5 * p.measureLength(), 2.0 * hostBlock * p.getSampleRate() / hostRate);

    muted = true;
    out.clear();
    auto* play2 = processor.getParameters()[2 + 1];
    ASSERT_NE(play2, nullptr);
    ASSERT_EQ(play2->getName(64), "Play 2");
    play2->setValueNotifyingHost(1.0f);
    for (int i = 0; i < (int) (3.0 * hostRate / hostBlock); ++i)
        block();
    play2->setValueNotifyingHost(0.0f);

    // The output against the input as recorded, over the best lag of the processor's round trip, once the
    // start's fade-in (the output node's ramp to the velocity gain) has passed.
    auto correlation = [&](int lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = (int) (0.3 * hostRate); i < (int) hostRate * 2; ++i)
        {
            const double x = input(i), y = out[(size_t) (i + lag)];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        return xy / std::sqrt(std::max(xx * yy, 1.0e-30));
    };
    double best = -1.0;
    for (int lag = -hostBlock; lag < 4 * hostBlock; ++lag)
        best = std::max(best, correlation(lag));
    EXPECT_GE(best, 0.999);
}
