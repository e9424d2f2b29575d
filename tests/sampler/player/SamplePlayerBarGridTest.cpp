// A loop on the host's bar grid: switched on it enters at the bar, plays with the clip's length as its
// period, and switched off it leaves at its exit point.
#include "sampler/player/SamplerTestKit.h"

#include <algorithm>

namespace
{
juce::uint32 fakeNow = 0;
juce::uint32 fakeClock() { return fakeNow += 1000; } // presses never count as double presses

// 120 bpm in 4/4 at 44.1 kHz: a bar is 88200 samples. The clip is one bar, silent but for one click.
struct BarGridTest : SamplerTest
{
    static constexpr int bar = 88200;
    static constexpr int click = 2000;

    BarGridTest()
    {
        juce::AudioBuffer<float> clip(2, bar);
        clip.clear();
        for (int c = 0; c < 2; ++c)
            clip.setSample(c, click, 1.0f);
        load(clip);
        player.setLooping(true);
        player.setMillisecondClock(&fakeClock);
        head.timeInSamples = 30000; // a third of the way into the first bar
    }

    // One block at the transport's place, which then moves on; channel 0 appended to heard.
    void play(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            player.getSharedPlayHead().updateFromDAW(&head);
            const auto out = render();
            heard.insert(heard.end(), out.getReadPointer(0), out.getReadPointer(0) + block);
            if (head.playing)
                head.advance(block);
        }
    }

    void press()
    {
        auto* launch = player.getMidiParam(SamplePlayer::launchParam);
        launch->setParamValue(1.0f);
        play(1);
        launch->setParamValue(0.0f);
        play(1);
    }

    // Host sample of heard[0].
    juce::int64 heardFrom = 30000;
    std::vector<float> heard;

    // The host sample of the loudest sample in each bar that holds a click.
    std::vector<juce::int64> clicks() const
    {
        std::vector<juce::int64> at;
        const juce::int64 end = heardFrom + (juce::int64) heard.size();
        for (juce::int64 from = (heardFrom / bar) * bar; from < end; from += bar)
        {
            juce::int64 best = -1;
            float peak = 0.2f;
            for (juce::int64 t = std::max(from, heardFrom); t < std::min(from + bar, end); ++t)
                if (std::abs(heard[(size_t) (t - heardFrom)]) > peak)
                {
                    peak = std::abs(heard[(size_t) (t - heardFrom)]);
                    best = t;
                }
            if (best >= 0)
                at.push_back(best);
        }
        return at;
    }
};

// The click's place in bar k from its start: the clip's click sample, give or take the reader's
// anti-alias filter, which may hold a click back by one sample.
void expectOnTheGrid(const std::vector<juce::int64>& at, juce::int64 firstBar)
{
    for (size_t k = 0; k < at.size(); ++k)
    {
        const auto expected = (firstBar + (juce::int64) k) * BarGridTest::bar + BarGridTest::click;
        EXPECT_GE(at[k], expected) << k;
        EXPECT_LE(at[k], expected + 1) << k;
        EXPECT_EQ(at[k] - at[0], (juce::int64) k * BarGridTest::bar) << "the period is the clip's length";
    }
}
} // namespace

TEST_F(BarGridTest, ALoopEntersAtTheBarRepeatsWithItsLengthAndLeavesAtItsExit)
{
    press();
    EXPECT_TRUE(player.isLoopOn());
    EXPECT_FALSE(player.isLoopEntered());
    EXPECT_FALSE(player.isPlaying()) << "waiting for the bar";

    // Entry: in the first block that starts on or after the bar line, playing from where the host is.
    while (head.timeInSamples < bar)
        play(1);
    const auto firstAfterBar = head.timeInSamples;
    play(1);
    EXPECT_TRUE(player.isLoopEntered());
    EXPECT_LT(firstAfterBar - bar, block);
    EXPECT_FLOAT_EQ(player.getPlayPosition(), (float) (firstAfterBar + block - bar));
    EXPECT_EQ(player.getParamValue(SamplePlayer::resyncParam), 1.0f);
    EXPECT_FLOAT_EQ(player.getParamValue(SamplePlayer::tempoParam), 1.0f);
    const size_t firstAudible = (size_t) (firstAfterBar - heardFrom);
    for (size_t i = 0; i < firstAudible; ++i)
        ASSERT_EQ(heard[i], 0.0f) << "silent before the entry";

    // Eight bars on the grid: the click lands at the same place of every bar.
    play(8 * bar / block);
    const auto at = clicks();
    ASSERT_GE(at.size(), 8u);
    expectOnTheGrid(at, 1);

    // Off: the loop plays on to its exit ("Out" 1, the clip's end, which is the bar) and stops there.
    press();
    EXPECT_FALSE(player.isLoopOn());
    EXPECT_TRUE(player.isLoopEntered());
    const auto nextBar = (head.timeInSamples / bar + 1) * bar;
    while (head.timeInSamples + block <= nextBar)
        play(1);
    EXPECT_TRUE(player.isPlaying());
    play(1);
    EXPECT_FALSE(player.isLoopEntered());
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Stopped);
    EXPECT_FLOAT_EQ(player.getPlayPosition(), 0.0f) << "stopped on the exit point";
    const size_t stoppedAt = heard.size();
    play(2 * bar / block);
    for (size_t i = stoppedAt; i < heard.size(); ++i)
        ASSERT_LT(std::abs(heard[i]), 1.0e-3f) << "only the fade of the clip's start follows";
}

TEST_F(BarGridTest, AnExitInsideTheClipStopsOnItsSample)
{
    player.getLoopPoint(1)->setParamValue(0.5f);
    press();
    play(bar / block + 4);
    ASSERT_TRUE(player.isLoopEntered());
    press();
    play(bar / block + 2);
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Stopped);
    EXPECT_FLOAT_EQ(player.getPlayPosition(), (float) bar / 2.0f);
}

TEST_F(BarGridTest, WithTheTransportStoppedTheLoopIsSilentAndWaits)
{
    setTransport(false);
    player.getMidiParam(SamplePlayer::launchParam)->setParamValue(1.0f);
    play(2 * bar / block);
    EXPECT_FALSE(player.isLoopOn()) << "the press waits with the transport";
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](float x) { return x == 0.0f; }));

    setTransport(true);
    head.timeInSamples = bar - 10 * block;
    heard.clear();
    heardFrom = head.timeInSamples;
    play(1);
    EXPECT_TRUE(player.isLoopOn());
    play(bar / block);
    const auto at = clicks();
    ASSERT_EQ(at.size(), 1u);
    expectOnTheGrid(at, 1);
}

TEST_F(BarGridTest, WithEntranceTypeZeroTheLoopEntersAtOnceWhereTheHostIsInIt)
{
    player.setEntranceType(0);
    press();
    EXPECT_TRUE(player.isLoopEntered());
    play(2 * bar / block);
    expectOnTheGrid(clicks(), 1);
}
