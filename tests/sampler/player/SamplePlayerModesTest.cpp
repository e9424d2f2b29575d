// Play modes, the tempo and length guesses, and sync to the host (44.1 kHz, 120 bpm in 4/4: a bar is 88200).
#include "sampler/player/SamplerTestKit.h"

#include <thread>

namespace
{
// A beat at 120 bpm is half a second, 22050 samples, and a bar is four of them.
constexpr int bar = 88200;

struct ModesTest : SamplerTest
{
    void loadSeconds(double seconds) { load(steps((int) (seconds * rate), { { 0, 0.25f } })); }
    void loadBars(double bars) { load(steps((int) (bars * bar), { { 0, 0.25f } })); }
    MidiParam& param(int i) { return *player.getMidiParam(i); }
    float value(int i) { return player.getParamValue(i); }
    // A sync that is not already marked as done.
    void resyncAgain()
    {
        // While "Resync" reads 1, resync() returns without touching the controls, so it has to be
        // turned off first.
        param(SamplePlayer::resyncParam).setParamValue(0.0f);
        player.resync();
    }
};
} // namespace

// A toggle goes from one-shot to gated, then to loop if the clip is long enough, then back to
// one-shot. The limit lies between 0.79 and 0.8 of a bar, 69678 and 70560 samples; below it gated
// goes straight back to one-shot.
TEST_F(ModesTest, TheModeButtonCyclesAndOnlyAClipOfMostOfABarLoops)
{
    struct Case
    {
        SamplePlayer::PlayMode from;
        double bars;
        SamplePlayer::PlayMode to;
    };
    const Case cases[] = {
        { SamplePlayer::OneShot, 0.5, SamplePlayer::Gated },  { SamplePlayer::Gated, 0.5, SamplePlayer::OneShot },
        { SamplePlayer::Gated, 1.0, SamplePlayer::Loop },     { SamplePlayer::Gated, 0.8, SamplePlayer::Loop },
        { SamplePlayer::Gated, 0.79, SamplePlayer::OneShot }, { SamplePlayer::Loop, 1.0, SamplePlayer::OneShot },
        { SamplePlayer::Track, 0.5, SamplePlayer::OneShot }, // not a track: refreshing makes it a one-shot
    };
    for (const auto& c : cases)
    {
        // The clip comes first, since its length decides which modes the toggle may reach.
        loadBars(c.bars);
        player.setPlayMode(c.from);
        player.toggleMode();
        EXPECT_EQ(player.getPlayMode(), c.to) << c.from << " " << c.bars;
    }
    loadSeconds(61.0);
    for (auto mode : { SamplePlayer::OneShot, SamplePlayer::Track })
    {
        player.setPlayMode(mode);
        player.toggleMode();
        EXPECT_EQ(player.getPlayMode(), SamplePlayer::Track) << "a clip over a minute is a track";
    }
}

TEST_F(ModesTest, RefreshingKeepsLongClipsTracksAndTheEnvelopeFollowsTheMode)
{
    loadSeconds(61.0);
    player.refreshMode();
    EXPECT_EQ(player.getPlayMode(), SamplePlayer::Track);
    loadSeconds(30.0);
    // The mode is still Track from the longer clip, so this refresh has to take it back: 30
    // seconds is too short for a track.
    player.refreshMode();
    EXPECT_EQ(player.getPlayMode(), SamplePlayer::OneShot);

    auto& envelope = player.getEnvelope();
    auto& attack = envelope.getAttackParam();
    // Quantizing and a narrow range are set so that a later reset can be seen. The refresh in loop
    // mode must disable the envelope yet leave the 20 alone.
    attack.setBeatQuant(BeatQuantizations::straight);
    attack.setRange(10.0f, 20.0f);
    player.setLooping(true);
    player.refreshMode();
    EXPECT_FALSE(envelope.enabled);
    EXPECT_EQ(attack.getParam()->getCurrentRange().end, 20.0f);

    // Asked on another thread, the envelope's part waits for the message thread.
    player.setLooping(false);
    std::thread other([&] { player.refreshMode(); });
    other.join();
    // The join proves the refresh has returned, so an envelope that is still disabled here shows
    // that its part was put off, not that the thread was slow.
    EXPECT_FALSE(envelope.enabled);
    // Running the message loop lets the deferred part happen: the envelope is enabled, both times
    // get the full 0.1 to 6000 range, and the attack stops quantizing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(4 * SamplePlayer::timerIntervalMs);
    EXPECT_TRUE(envelope.enabled);
    for (auto* p : { &attack, &envelope.getReleaseParam() })
    {
        EXPECT_EQ(p->getParam()->getCurrentRange().start, 0.1f);
        EXPECT_EQ(p->getParam()->getCurrentRange().end, 6000.0f);
        EXPECT_EQ(p->getParam()->getMaxRange().end, 6000.0f);
    }
    EXPECT_FALSE(attack.getParam()->isQuantizing());
}

TEST_F(ModesTest, TheClipsTempoIsGuessedAsWholeBarsAndItsLoopLengthAsAPowerOfTwo)
{
    struct Case
    {
        double seconds;
        float bpm;
        float measures; // what the likely loop length gives
    };
    // Three seconds taken as one bar of four beats give 4 * 60 / 3 = 80 bpm. Four seconds are two
    // bars at 120. The 61 second clip is a track and gets no tempo, but at the host's 2 seconds a
    // bar it is 30.5 bars long, and its length becomes 32.
    const Case cases[] = { { 2.0, 120.0f, 1.0f }, { 1.0, 120.0f, 0.5f }, { 0.5, 120.0f, 0.25f },
                           { 3.0, 80.0f, 1.0f },  { 4.0, 120.0f, 2.0f }, { 61.0, 0.0f, 32.0f } };
    for (const auto& c : cases)
    {
        loadSeconds(c.seconds);
        EXPECT_FLOAT_EQ(player.getBPM(), c.bpm) << c.seconds;
        // Moved off the ends so that the return to 0 and 1 below is the work of
        // setToLikelyLoopLength().
        player.getLoopPoint(0)->setParamValue(0.4f);
        player.getLoopPoint(1)->setParamValue(0.6f);
        player.setToLikelyLoopLength(0.0);
        EXPECT_FLOAT_EQ(value(SamplePlayer::measureLengthBaseParam), c.measures) << c.seconds;
        EXPECT_EQ(player.getLoopPoint(0)->getParamValue(), 0.0f);
        EXPECT_EQ(player.getLoopPoint(1)->getParamValue(), 1.0f);
    }
    player.clear();
    EXPECT_FLOAT_EQ(player.getBPM(), 120.0f) << "nothing to guess from";

    // An unprepared player has no rate to count seconds with.
    SamplePlayer unprepared;
    unprepared.getMidiParam(SamplePlayer::measureLengthBaseParam)->setParamValue(3.0f);
    unprepared.setToLikelyLoopLength(44100.0);
    EXPECT_FLOAT_EQ(unprepared.getParamValue(SamplePlayer::measureLengthBaseParam), 3.0f);
}

TEST_F(ModesTest, ResyncGivesTheTempoRatioToTheHost)
{
    FakeDeck deck;
    player.linkToTurntable(&deck);
    struct Case
    {
        SamplePlayer::PlayMode mode;
        double seconds, bpm;
        float measures, playSpeed, tempo;
    };
    // A loop's tempo is its own length over the time its measures take at the host's tempo, times
    // two for every 12 of playSpeed. Two seconds in half a measure at 120 bpm, which lasts one
    // second, give 2; at 60 bpm one measure lasts four seconds, giving 0.5. Four seconds in two
    // measures give 1, halved by -12. The track gets 90 / 120 = 0.75 and the one-shot stays at 1.
    const Case cases[] = {
        { SamplePlayer::Track, 61.0, 90.0, 1.0f, 0.0f, 0.75f }, { SamplePlayer::Loop, 2.0, 120.0, 1.0f, 0.0f, 1.0f },
        { SamplePlayer::Loop, 2.0, 120.0, 0.5f, 0.0f, 2.0f },   { SamplePlayer::Loop, 2.0, 120.0, 1.0f, 12.0f, 2.0f },
        { SamplePlayer::Loop, 2.0, 60.0, 1.0f, 0.0f, 0.5f },    { SamplePlayer::OneShot, 2.0, 90.0, 1.0f, 0.0f, 1.0f },
        { SamplePlayer::Loop, 4.0, 120.0, 2.0f, -12.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        loadSeconds(c.seconds);
        player.setPlayMode(c.mode);
        head.bpm = c.bpm;
        player.getSharedPlayHead().updateFromDAW(&head);
        param(SamplePlayer::measureLengthBaseParam).setParamValue(c.measures);
        deck.playSpeed = c.playSpeed;
        // A value resync() must put back to 1, which shows that it ran in full.
        param(SamplePlayer::freqParam).setParamValue(3.0f);
        resyncAgain();
        EXPECT_FLOAT_EQ(value(SamplePlayer::tempoParam), c.tempo) << c.mode << " " << c.bpm << " " << c.measures;
        EXPECT_EQ(value(SamplePlayer::resyncParam), 1.0f);
        EXPECT_EQ(value(SamplePlayer::freqParam), 1.0f);
    }

    // Once done, a resync waits until "Resync" is turned off.
    param(SamplePlayer::freqParam).setParamValue(3.0f);
    player.resync();
    EXPECT_EQ(value(SamplePlayer::freqParam), 3.0f);
}

TEST_F(ModesTest, ALoopsRepeatsAreItsBarsHalvedWhileWellOverABar)
{
    // The expected repeats are the largest power of two that fits in the bars, so 3 gives 2, but
    // never less than 1: half a bar still gives 1.
    for (auto [bars, repeats] :
         { std::pair { 4.0, 4.0f }, { 3.0, 2.0f }, { 1.5, 1.0f }, { 0.5, 1.0f }, { 16.0, 16.0f } })
    {
        loadBars(bars);
        player.calculateLoopRepeats();
        EXPECT_FLOAT_EQ(value(SamplePlayer::measureLengthBaseParam), repeats) << bars;
    }

    // The length in bars at "Tempo", and the entry point's place in its bar.
    loadBars(2.0);
    param(SamplePlayer::tempoParam).setParamValue(2.0f);
    EXPECT_DOUBLE_EQ(player.getCurrentPlayLength(), 1.0);
    // An entry halfway through 2.5 measures lies at 1.25, a quarter into its bar.
    param(SamplePlayer::measureLengthBaseParam).setParamValue(2.5f);
    player.getLoopPoint(0)->setParamValue(0.5f);
    EXPECT_DOUBLE_EQ(player.calculateEntryMeterPerc(), 0.25);
}

TEST_F(ModesTest, TheSyncTargetFollowsTheHostInALoopAndTheDecksSlices)
{
    loadBars(2.0);
    player.setPlayMode(SamplePlayer::Loop);
    param(SamplePlayer::measureLengthBaseParam).setParamValue(2.0f);
    // The host is at 3.25 bars; in a loop of two bars that wraps to 1.25, or 110250 samples.
    head.timeInSamples = 3 * bar + bar / 4; // a quarter into the loop's second bar
    player.getSharedPlayHead().updateFromDAW(&head);
    player.resetSlipPosToMaster();
    EXPECT_FLOAT_EQ(player.getSyncTarget(), (float) (bar + bar / 4));
    player.setPlayMode(SamplePlayer::OneShot);
    player.resetSlipPosToMaster();
    EXPECT_FLOAT_EQ(player.getSyncTarget(), 0.0f);

    player.play((int) (1.3 * bar), 1.0f, false);
    render();
    player.skipBy(0.25f);
    EXPECT_FLOAT_EQ(player.getSyncTarget(), 0.0f);
    player.skipToMeasurePos(0.5f);
    // Half a bar into the clip's second bar, the one where playback began at 1.3 bars.
    EXPECT_FLOAT_EQ(player.getSyncTarget(), 1.5f * bar);

    // "Sync Position" on: a target the position has not reached turns "Resync" off.
    param(SamplePlayer::resyncParam).setParamValue(1.0f);
    param(SamplePlayer::syncPositionParam).setParamValue(1.0f);
    player.checkSyncing();
    EXPECT_EQ(value(SamplePlayer::resyncParam), 0.0f);
}

TEST_F(ModesTest, TheRateThatReachesATargetInATenthOfASecondOrAJumpThere)
{
    loadSeconds(6.0);
    player.play(0, 1.0f, false);
    render();
    // Read once: no block is rendered in the loop below, so the position stays put for every case.
    const float from = player.getPlayPosition();
    struct Case
    {
        int ahead;
        float freq;
        bool jumps;
    };
    // A tenth of a second is 4410 samples, so 2205 ahead needs a rate of 0.5. 100000 would need
    // about 22.7 and is held to 16, with the sign giving the direction. At 200000 a jump is queued
    // instead. That case comes last because nothing here renders a block to take the point, and
    // the others expect an empty queue.
    for (const auto& c : { Case { 2205, 0.5f, false }, Case { 100000, 16.0f, false }, Case { -100000, -16.0f, false },
                           Case { 200000, 4.0f, true } })
    {
        player.adjustFreqToGetTo((int) from + c.ahead);
        EXPECT_FLOAT_EQ(value(SamplePlayer::freqParam), c.freq) << c.ahead;
        ASSERT_EQ(player.getQueuedPoints().size(), c.jumps ? 1 : 0) << c.ahead;
        if (c.jumps)
        {
            EXPECT_FLOAT_EQ(player.getQueuedPoints()[0].position, from + (float) c.ahead);
        }
    }
}

TEST_F(ModesTest, SwitchingAPlayingLoopOnSyncsItsTempo)
{
    loadSeconds(4.0); // two bars at 120 bpm
    player.play(0, 1.0f, false);
    render();
    player.setLooping(true);
    // The four seconds have to fit one bar of two seconds, hence twice the speed.
    EXPECT_FLOAT_EQ(value(SamplePlayer::tempoParam), 2.0f);
    player.setLooping(false);
    EXPECT_EQ(player.getPlayMode(), SamplePlayer::OneShot);
    param(SamplePlayer::syncLockParam).setParamValue(0.0f);
    // Set back to 1 so that a sync, which would give 2 again, could be told from none.
    param(SamplePlayer::tempoParam).setParamValue(1.0f);
    player.setLooping(true);
    EXPECT_FLOAT_EQ(value(SamplePlayer::tempoParam), 1.0f) << "without the lock the tempo stays";
}
