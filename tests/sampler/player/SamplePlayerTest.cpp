/*
 * Checks what a player shows to the rest of the program: its defaults, its parameter table, its
 * numbered effects chain, its scratch and track states, and clearing. Apart from the identity
 * case, which builds a row of its own players, the cases share the fixture, fill the clip with
 * load and advance the player one block per render. A start is followed by a rendered block before
 * the play state is read. Clearing has two paths: on the message thread it happens at once, while
 * from an audio thread it leaves a request that the message loop carries out later.
 */
#include "sampler/player/SamplePlayerEffectsHost.h"
#include "sampler/player/SamplerTestKit.h"

#include "support/AllocationCounter.h"

#include <thread>

TEST_F(SamplerTest, AFreshPlayerStartsAsAOneShotWithItsDefaults)
{
    EXPECT_EQ(player.getName(), "Sample Player");
    EXPECT_EQ(player.getPlayMode(), SamplePlayer::OneShot);
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Idle);
    // Cue positions are fractions of the clip, spaced an eighth apart: 0, 0.125 and so on up to
    // 0.875.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(player.getCues().getCuePoint(k), (float) k / 8.0f) << k;

    const std::pair<int, float> plain[] = {
        { SamplePlayer::tempoParam, 1.0f },        { SamplePlayer::freqParam, 1.0f },
        { SamplePlayer::syncLockParam, 1.0f },     { SamplePlayer::measureLengthBaseParam, 1.0f },
        { SamplePlayer::sliceLengthParam, 0.25f }, { SamplePlayer::speedParam, 0.0f },
        { SamplePlayer::pitchSemisParam, 0.0f }
    };
    for (auto [i, v] : plain)
        EXPECT_FLOAT_EQ(player.getParamValue(i), v) << player.getMidiParam(i)->getName();
    // The default is on another scale than the value: the value reads 1.0 while the default reads
    // 0.5078125, which is 65/128.
    EXPECT_FLOAT_EQ(player.getMidiParam(SamplePlayer::freqParam)->getDefaultValue(), 0.5078125f);
    EXPECT_FLOAT_EQ(player.getEnabledParam().getParamValue(), 1.0f);
    EXPECT_EQ(player.getEnabledParam().getName(), "enabled");
}

// The enum values in SamplePlayer index this table, so inserting or moving an entry shifts the
// meaning of the indices after it. The names add up as 6 buttons, 8 cues, 8 cue clears and 20
// controls.
TEST_F(SamplerTest, FortyTwoParametersInTableOrder)
{
    juce::StringArray expected { "Launch", "Record", "Play", "Stop", "Stack", "Clear" };
    for (int k = 1; k <= 8; ++k)
        expected.add("Cue" + juce::String(k));
    for (int k = 1; k <= 8; ++k)
        expected.add("Clear Cue" + juce::String(k));
    expected.addArray({ "Volume",        "Pan",
                        "Mute",          "Solo",
                        "Stack Decay",   "Attack",
                        "Decay",         "Sustain",
                        "Release",       "Tempo",
                        "PitchSemis",    "Speed",
                        "Freq",          "Measure Length Base",
                        "Slice Trigger", "Slice Length",
                        "Slice Offset",  "Resync",
                        "Sync Position", "Sync Lock" });
    // Stops the test on a wrong count, so the loop below does not ask for an index past the
    // table's end.
    ASSERT_EQ(player.getNumParams(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(player.getMidiParam(i)->name, expected[i]) << i;

    // The aliases share their targets' values.
    player.getMidiParam(SamplePlayer::volumeParam)->setParamValue(-6.0f);
    EXPECT_FLOAT_EQ(player.getOutputNode().volume.getParamValue(), -6.0f);
    player.getMidiParam(SamplePlayer::releaseParam)->updateValue(0.5f, false, 0.0);
    EXPECT_FLOAT_EQ(player.getEnvelope().getReleaseParam().getValue(), 0.5f);

    // Exactly the trigger buttons record their changes for the sample-exact pipeline.
    for (int i = 0; i < expected.size(); ++i)
    {
        // Index 0 is Launch, 2 is Play and 6 to 13 are Cue1 to Cue8. Record, Stop and the Clear
        // Cue buttons are left out.
        const bool points = i == 0 || i == 2 || (i >= 6 && i <= 13);
        EXPECT_EQ(player.getMidiParam(i)->getParam()->realTimeRecording, points) << i;
    }
}

TEST(SamplePlayerIdentity, PlayersBuiltInARowCountUpAndNameTheirChains)
{
    TemporaryMakerFolders folders;
    juce::OwnedArray<SamplePlayer> players;
    for (int i = 0; i < 5; ++i)
        players.add(new SamplePlayer());

    // Later indices are compared with this one, so the case does not rely on the count starting at
    // zero.
    const int first = players[0]->getIndex();
    for (int i = 0; i < 5; ++i)
    {
        auto* host = players[i]->getEffectsHost();
        ASSERT_NE(dynamic_cast<SamplePlayerEffectsHost*>(host), nullptr);
        EXPECT_EQ(players[i]->getIndex(), first + i);
        EXPECT_EQ(host->getName(), "Sampler" + juce::String(first + i));
        // The name uses the zero-based index and the display name adds one: index 0 gives
        // "Sampler0" and "Sampler 1".
        EXPECT_EQ(host->getDisplayName(), "Sampler " + juce::String(first + i + 1));
        EXPECT_EQ(host->getNumParams(), SamplePlayer::numSamplerParams);
    }

    // Renumbering after construction must reach the chain's display name as well as the player's
    // index.
    for (int i = 0; i < 5; ++i)
        players[i]->setIndex(i);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(players[i]->getIndex(), i);
        EXPECT_EQ(players[i]->getEffectsHost()->getDisplayName(), "Sampler " + juce::String(i + 1));
    }

    // The chain's aliases reach the player's controls.
    players[0]->getEffectsHost()->getMidiParam(SamplePlayer::tempoParam)->setParamValue(2.0f);
    EXPECT_FLOAT_EQ(players[0]->getParamValue(SamplePlayer::tempoParam), 2.0f);
    EXPECT_EQ(players[0]->getEffectsHost()->getListOfControls().size(), 8);
}

TEST_F(SamplerTest, ATrackIsLongerThanSixtySeconds)
{
    // At 44.1 kHz this is 2646000 samples. Exactly sixty seconds is not yet a track; one sample
    // more is.
    const int sixty = (int) (60.0 * rate);
    load(steps(sixty, {}));
    EXPECT_FALSE(player.isTrack());
    load(steps(sixty + 1, {}));
    EXPECT_TRUE(player.isTrack());
}

TEST_F(SamplerTest, ScratchingFollowsTheLinkedDeckOrTheOwnFlag)
{
    FakeDeck deck;
    EXPECT_FALSE(player.isScratching());
    player.linkToTurntable(&deck);
    EXPECT_EQ(player.getLinkedTurntable(), &deck);
    deck.scratching = true;
    EXPECT_TRUE(player.isScratching());
    deck.scratching = false;
    // The deck stays linked but is not scratching, so this shows that the player's own flag is
    // enough by itself.
    player.setScratching(true);
    EXPECT_TRUE(player.isScratching());
}

TEST_F(SamplerTest, ProducersAndCuesDoNothingWithoutSamples)
{
    player.play(0, 1.0f, false);
    player.getCues().selectCue(0, 0.5f, 1.0f); // a set cue: its callback finds no samples
    player.triggerCue(1, 1.0f, false);
    render();
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Idle);
    EXPECT_FALSE(player.isLoaded());
}

TEST_F(SamplerTest, ClearOffTheMessageThreadIsOnlyRequested)
{
    load(steps(4096, { { 0, 0.5f } }));
    player.play(0, 1.0f, false);
    render();
    ASSERT_TRUE(player.isPlaying());

    // Starts at one, so the check for zero fails if the thread never stores its count.
    size_t allocations = 1;
    std::thread audio([&] {
        render(); // this thread is now the player's audio thread
        // Counting begins after the render, whose buffers allocate, so that just the call to clear
        // is measured.
        AllocationCounter::Scope counting;
        player.clear();
        allocations = counting.count();
    });
    // The join comes before the results are read, so the count needs no lock or atomic.
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(player.isClearRequested());
    // The samples outlast the request; freeing them is left to the message thread.
    EXPECT_TRUE(player.hasSamples());

    // Runs the message loop for four timer periods, which gives the player's timer time to find
    // the request and carry it out.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(4 * SamplePlayer::timerIntervalMs);
    EXPECT_FALSE(player.isClearRequested());
    EXPECT_FALSE(player.hasSamples());
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Idle);
}

TEST_F(SamplerTest, ClearUnloadsAndResetsTheRate)
{
    load(steps(4096, { { 0, 0.5f } }));
    // Speed, tempo and launch are moved away from their resting values first, otherwise the reset
    // checked at the end would prove nothing.
    player.getMidiParam(SamplePlayer::speedParam)->setParamValue(5.0f);
    player.getMidiParam(SamplePlayer::tempoParam)->setParamValue(2.0f);
    player.getMidiParam(SamplePlayer::launchParam)->setParamValue(1.0f);
    player.play(0, 1.0f, false);
    render();

    player.getMidiParam(SamplePlayer::clearParam)->setParamValue(1.0f); // the button
    // No message loop runs in between: on the message thread the button clears before
    // setParamValue returns.
    EXPECT_FALSE(player.hasSamples());
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Idle);
    for (auto [i, v] : { std::pair { SamplePlayer::speedParam, 0.0f }, std::pair { SamplePlayer::tempoParam, 1.0f },
                         std::pair { SamplePlayer::launchParam, 0.0f } })
        EXPECT_FLOAT_EQ(player.getParamValue(i), v) << i;
}
