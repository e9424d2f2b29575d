/*
 * Drives a SamplePlayer block by block and checks the samples, play position and play state that
 * come out. The tests on SamplerTest share one shape: load a clip, queue starts, jumps or stops
 * with an offset inside the coming block, then render, which takes the queued events. Because a
 * new start fades in and a replaced one fades out over fadeLength samples, tests that expect a
 * settled level first render enough blocks to get past the fade. OneJumpAtATime is a second,
 * plainer renderer, fed the same points and speeds, whose output the player has to equal exactly.
 * The last two tests move work onto a second thread, one to count allocations and one to queue
 * events during rendering.
 */
#include "sampler/player/SamplerTestKit.h"

#include "support/AllocationCounter.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <functional>
#include <thread>

namespace
{
constexpr int fadeLength = 882; // 20 ms at 44.1 kHz

// Gives the largest jump between neighbouring samples, which is how a click shows up. Fewer than
// two samples give 0.
float largestStep(const std::vector<float>& y)
{
    float step = 0.0f;
    for (size_t i = 1; i < y.size(); ++i)
        step = std::max(step, std::abs(y[i] - y[i - 1]));
    return step;
}

// Takes the left channel only, so an index into the collected vector is a time in samples from the
// first block added.
void append(std::vector<float>& to, const juce::AudioBuffer<float>& b)
{
    to.insert(to.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
}
} // namespace

// Two points merge only if they are of one kind and nearly at one offset: 10.05 is dropped beside
// 10.0, while 10.2 is kept. The position plays no part, as 200 is refused beside 100. Entries stay
// in the order they were added, here start, stop, start.
TEST(PlayPointList, NearbyPointsOfOneKindAreOneAndAFullListDrops)
{
    PlayPointList list;
    EXPECT_TRUE(list.addStart(100.0f, 10.0f, 1.0f));
    EXPECT_FALSE(list.addStart(200.0f, 10.05f, 1.0f));
    EXPECT_TRUE(list.addStop(10.0f)); // a stop at the same offset is another event
    EXPECT_FALSE(list.addStop(10.02f));
    EXPECT_TRUE(list.addStart(300.0f, 10.2f, 1.0f));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].position, 100.0f);
    EXPECT_TRUE(list[1].isStop);

    // Offsets one sample apart are too far from each other to merge, so each of these adds fills
    // one place.
    for (int i = list.size(); i < PlayPointList::capacity; ++i)
        EXPECT_TRUE(list.addStart(0.0f, 20.0f + (float) i, 1.0f));
    // A full list refuses the new point and keeps what it holds, so the size stays at capacity.
    EXPECT_FALSE(list.addStart(0.0f, 1000.0f, 1.0f));
    EXPECT_EQ(list.size(), PlayPointList::capacity);
}

// The gain is 80 * (v^0.2 - 1) in decibels. For 0.5 that is 80 * (0.8706 - 1) = -10.356 dB, a
// factor of 0.3035. Zero gives -80 dB, which is 0.0001 and not silence, and a value above 1 is
// held at 1.
TEST(SamplePlayerVelocity, CurveOfTheTriggerValue)
{
    struct Case
    {
        float velocity, gain;
    };
    const Case cases[] = { { 1.0f, 1.0f },
                           { 0.5f, std::pow(10.0f, 80.0f * (std::pow(0.5f, 0.2f) - 1.0f) / 20.0f) },
                           { 0.0f, 0.0001f },
                           { 2.0f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR(SamplePlayer::velocityCurve(c.velocity), c.gain, 1e-6f) << c.velocity;
    EXPECT_NEAR(20.0f * std::log10(SamplePlayer::velocityCurve(0.5f)), -10.356f, 0.001f);
    EXPECT_NEAR(SamplePlayer::velocityCurve(0.5f), 0.3035f, 0.0001f);
}

// A position of -1 asks for the first cue. Cue 0.5 of 1000 samples is sample 500, and one block at
// speed 1 adds block samples to it. With the cue emptied by -1 the start falls back to sample 0.
TEST_F(SamplerTest, PlayFromCueOneStartsAtItsPlaceOrAtTheStartWhenEmpty)
{
    load(steps(1000, { { 0, 0.5f } }));
    player.getCues().setCuePoint(0, 0.5f);
    player.play(-1, 1.0f, false);
    render();
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Playing);
    EXPECT_FLOAT_EQ(player.getPlayPosition(), 500.0f + block);

    player.getCues().setCuePoint(0, -1.0f);
    player.play(-1, 0.5f, false);
    render();
    EXPECT_FLOAT_EQ(player.getPlayPosition(), (float) block);
    EXPECT_NEAR(player.getVelocityGain(), 0.3035f, 0.0001f);

    // A deck's jump is no trigger: the velocity stays.
    player.addPlayPoint(100.0, 10.0, SamplePlayer::jumpGain);
    render();
    EXPECT_NEAR(player.getVelocityGain(), 0.3035f, 0.0001f);
    // The new place only moves from the jump's offset on, so the 10 samples before it are taken
    // off the block.
    EXPECT_FLOAT_EQ(player.getPlayPosition(), 100.0f + block - 10.0f);
}

TEST_F(SamplerTest, AJumpCrossfadesTheOldPositionIntoTheNewWithoutAStep)
{
    // +0.5 for the first second, -0.5 after: a jump across is heard as a fade, never a step.
    load(steps(2 * (int) rate, { { 0, 0.5f }, { (int) rate, -0.5f } }));
    player.play(2000, 1.0f, false);
    // Gets past the fade-in of the start, so that the level before the jump is a steady 0.5.
    renderBlocks(20);
    const auto before = render();
    EXPECT_NEAR(before.getSample(0, block - 1), 0.5f, 1e-3f);

    std::vector<float> heard;
    append(heard, before);
    player.addPlayPoint(60000.0, 64.0, SamplePlayer::jumpGain);
    const auto jump = render();
    append(heard, jump);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(jump.getSample(0, i), 0.5f, 1e-3f) << i; // the old position up to the offset
    EXPECT_FLOAT_EQ(player.getPlayPosition(), 60000.0f + block - 64.0f);

    // Enough blocks for the whole fade, so that the last sample is the new audio alone.
    for (int i = 0; i < 6; ++i)
        append(heard, render());
    // Half way through the fade the old audio is at half level; the new one still far below.
    const size_t jumpAt = (size_t) block + 64;
    EXPECT_NEAR(heard[jumpAt + fadeLength / 2], 0.25f, 0.02f);
    EXPECT_NEAR(heard.back(), -0.5f, 1e-3f);
    // A hard cut from 0.5 to -0.5 would show here as a step of 1.0.
    EXPECT_LT(largestStep(heard), 0.05f);
}

namespace
{
// The renderer as one jump at a time: each jump's tail read by the player's readers and faded in at once,
// the block mixed segment by segment. The player must sound exactly like it, however it orders its work.
struct OneJumpAtATime
{
    // The offset counts samples within the block and the position samples within the clip. A stop
    // ignores its position.
    struct Point
    {
        float offset, position;
        bool isStop;
    };

    OneJumpAtATime()
    {
        fader.setFadeLength(fadeLength);
        // As the player's own: the stages run only above speed 1.
        for (auto& r : readers)
            r.setFilterBelowSpeedOne(false);
    }

    // Cuts the block at each point's offset: offsets 5 and 36 give the segments 0 to 5, 5 to 36
    // and 36 to the end. At each cut the audio playing so far leaves a tail in the fader before
    // the position moves. Points have to come in rising order of offset.
    void render(const juce::AudioBuffer<float>& clip, const std::vector<float>& speeds,
                const std::vector<Point>& points, juce::AudioBuffer<float>& out)
    {
        const int n = out.getNumSamples();
        out.clear();
        int s = 0;
        bool wasPlaying = playing, stopped = false;
        for (const auto& point : points)
        {
            const int e = juce::jlimit(0, n, (int) point.offset);
            if (e - s >= 1)
                segment(clip, speeds, s, e, ! stopped, out);
            if (wasPlaying)
            {
                // The tail runs at one constant speed, taken where the segment before the point
                // began, since s has not moved on yet. In a block with a speed ramp this is not
                // the speed at the point itself, and the comparison is exact, so the choice
                // matters.
                std::vector<float> same((size_t) fadeLength, speeds[(size_t) s]);
                // The returned distance is left unused: the tail reads ahead from pos without
                // moving it.
                for (int c = 0; c < 2; ++c)
                    readers[c].resample(tail.getWritePointer(c), clip.getReadPointer(c), clip.getNumSamples(), pos,
                                        same.data(), fadeLength, false);
                fader.addFade(0.0, tail, 1.0f, 1.0f);
            }
            if (point.isStop)
            {
                stopped = true;
                wasPlaying = false;
            }
            else
            {
                // A start lands on a whole sample, rounded in the direction of travel. 26500.37 at
                // speed 0.8 becomes 26501, and 26501.48 at speed -0.7 becomes 26501 too.
                pos = speeds[(size_t) s] >= 0.0f ? std::ceil(point.position) : std::floor(point.position);
                // Comes after the tail has been read, because the tail continues from the state
                // that the old position left in the readers.
                for (auto& r : readers)
                {
                    r.reset(0.0f);
                    r.setFilteredUntil((int) pos);
                }
                // The new audio begins at -80 dB, so the cut itself is not heard.
                fader.setGaindB(-80.0f);
                stopped = false;
                wasPlaying = true;
            }
            // Never steps back, even for a point that lies before the one already handled.
            s = std::max(s, e);
        }
        if (n - s >= 1)
            segment(clip, speeds, s, n, ! stopped, out);
        playing = wasPlaying;
    }

    // Both channels read from the same pos, which moves once after them by the distance the last
    // reader returned. An inaudible segment leaves pos where it is but still runs the fader, so
    // that tails ring out over the silence.
    void segment(const juce::AudioBuffer<float>& clip, const std::vector<float>& speeds, int s, int e, bool audible,
                 juce::AudioBuffer<float>& out)
    {
        double moved = 0.0;
        for (int c = 0; audible && c < 2; ++c)
            moved = readers[c].resample(out.getWritePointer(c, s), clip.getReadPointer(c), clip.getNumSamples(), pos,
                                        speeds.data() + s, e - s, false);
        pos += moved;
        fader.processFades(juce::dsp::AudioBlock<float>(out).getSubBlock((size_t) s, (size_t) (e - s)));
    }

    // One reader a channel, keeping its state from one segment to the next.
    SimpleResampler readers[2];
    // Holds the tails still sounding, also across the end of a block.
    SkipFader fader;
    juce::AudioBuffer<float> tail { 2, 2 * fadeLength };
    double pos = 0.0;
    bool playing = false;
};
} // namespace

// Eight jumps a block at speeds that read on the interpolating path (below 1, reversed) and on the
// pre-filtering one (above 1), mixed within a block, with a stop and a restart among them.
TEST_F(SamplerTest, EightJumpsABlockSoundAsEachJumpRenderedOnItsOwn)
{
    // Noise makes a read from a wrong place or a wrong fraction show at once, which a steady level
    // would hide.
    auto clip = Signals::stereoNoise(2 * (int) rate, 5, -0.5f, 0.5f);
    load(clip);
    FakeDeck deck;
    player.linkToTurntable(&deck);
    OneJumpAtATime reference;
    juce::AudioBuffer<float> expected(2, block);

    // The fourth block ramps from 0.6 to 1.4 and passes speed 1 half way, so both reading paths
    // occur inside one block.
    const std::vector<std::function<float(int)>> blockSpeeds {
        [](int) { return 1.0f; },  [](int) { return 0.8f; },
        [](int) { return 1.5f; },  [](int i) { return 0.6f + 0.8f * (float) i / block; },
        [](int) { return -0.7f; }, [](int) { return 1.0f; }
    };
    // The first block holds a single start at offset 0, so both renderers begin from the same
    // place with no tail. From the second block on there are eight points each.
    for (size_t b = 0; b < blockSpeeds.size(); ++b)
    {
        deck.speeds.clearQuick();
        for (int i = 0; i < block; ++i)
            deck.speeds.add(blockSpeeds[b](i));

        std::vector<OneJumpAtATime::Point> points;
        if (b == 0)
            points.push_back({ 0.0f, 1000.0f, false });
        else
            for (int j = 0; j < 8; ++j)
            {
                // Offsets run from 5 to 222 in steps of 31, far shorter than a fade, so many tails
                // overlap.
                const auto offset = (float) (j * 31 + 5);
                // The stop falls at 4 * 31 + 5 = 129 and the next start at 160. Between them only
                // tails may sound.
                if (b == 3 && j == 4)
                    points.push_back({ offset, 0.0f, true });
                else
                    points.push_back({ offset, 20000.0f + 6500.0f * (float) j + 0.37f * (float) b, false });
            }
        for (const auto& p : points)
        {
            if (p.isStop)
                player.addStopPoint(p.offset);
            else
                player.addPlayPoint(p.position, p.offset, SamplePlayer::jumpGain);
        }

        const auto heard = render();
        ASSERT_EQ(player.getSpeedPath().size(), (size_t) block);
        // The path is read after render, as it then holds the speeds the player used for this very
        // block. The reference so shares the player's speeds and is compared on reading, fading
        // and mixing alone.
        reference.render(clip, player.getSpeedPath(), points, expected);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ(heard.getSample(c, i), expected.getSample(c, i))
                    << "block " << b << ", channel " << c << ", sample " << i;
    }
    // The tails of the last block are still fading: they too are the same.
    deck.speeds.fill(1.0f);
    const auto after = render();
    reference.render(clip, player.getSpeedPath(), {}, expected);
    for (int i = 0; i < block; ++i)
        ASSERT_EQ(after.getSample(0, i), expected.getSample(0, i)) << i;
    // Guards against two silent buffers passing as equal.
    EXPECT_GT(Meters::peak(after), 0.01f);
}

// The stop at offset 0 puts the fade's start at heard[0]: full level there, half of it 441 samples
// on, and exactly zero from sample 882.
TEST_F(SamplerTest, ALoneStopLeavesOnlyTheFadeOut)
{
    load(steps((int) rate, { { 0, 0.5f } }));
    player.play(2000, 1.0f, false);
    renderBlocks(20);
    player.stop(0);
    std::vector<float> heard;
    for (int i = 0; i < 5; ++i)
        append(heard, render());

    EXPECT_EQ(player.getPlayState(), SamplePlayer::Stopped);
    EXPECT_NEAR(heard[0], 0.5f, 1e-3f);
    EXPECT_NEAR(heard[fadeLength / 2], 0.25f, 0.01f);
    for (size_t i = fadeLength; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], 0.0f) << i;
    EXPECT_FALSE(player.isPlaying());
}

// The points are taken in order of offset, so the start at 100 outlasts the stop at 20 and the
// position counts from 100.
TEST_F(SamplerTest, AStartAfterAStopInOneBlockPlays)
{
    load(steps((int) rate, { { 0, 0.5f } }));
    player.play(2000, 1.0f, false);
    renderBlocks(4);
    player.addStopPoint(20.0);
    player.addPlayPoint(5000.0, 100.0, SamplePlayer::jumpGain);
    render();
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Playing);
    EXPECT_FLOAT_EQ(player.getPlayPosition(), 5000.0f + block - 100.0f);
}

TEST_F(SamplerTest, AStartInsideTheBlockOfAStoppedPlayerIsSilentBeforeIt)
{
    load(steps((int) rate, { { 0, 0.5f } }));
    player.play(2000, 1.0f, false);
    renderBlocks(4);
    player.stop(0);
    renderBlocks(8); // past the fade-out
    player.addPlayPoint(0.0, 128.0, 1.0f);
    const auto out = render();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out.getSample(0, i), 0.0f) << "the stopped place is not heard, " << i;
    EXPECT_GT(std::abs(out.getSample(0, block - 1)), 0.0f);
    EXPECT_FLOAT_EQ(player.getPlayPosition(), (float) (block - 128));
}

// A start made while the transport stands is held, not lost. Three blocks stay silent and Idle,
// then the first running block plays from 2000 as if just pressed.
TEST_F(SamplerTest, LoopModeWaitsForTheTransportAndNeverPassesItsInput)
{
    load(steps((int) rate, { { 0, 0.5f } }));
    player.setPlayMode(SamplePlayer::Loop);
    setTransport(false);
    player.play(2000, 1.0f, false);
    for (int i = 0; i < 3; ++i)
    {
        const auto out = render(0.7f);
        EXPECT_EQ(Meters::peak(out), 0.0f);
    }
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Idle);

    setTransport(true);
    renderBlocks(1);
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Playing);
    EXPECT_FLOAT_EQ(player.getPlayPosition(), 2000.0f + block);

    // Without a play head, and with an empty clip, the block is silence as well.
    player.setPlayMode(SamplePlayer::OneShot);
    player.setPlayHead(nullptr);
    SamplePlayer empty;
    empty.prepareToPlay(rate, block);
    empty.setPlayHead(&head);
    juce::AudioBuffer<float> b(2, block);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), 0.7f, block);
    juce::MidiBuffer midi;
    empty.processBlock_internal(b, midi);
    EXPECT_EQ(Meters::peak(b), 0.0f);
}

// The ramp takes 0.05 * 44100 = 2205 samples and is multiplied by the deck's speed of 0.5. An
// octave down halves the rate, so the path goes from 0.5 to 0.25.
TEST_F(SamplerTest, TheRateRampsOverFiftyMillisecondsTimesTheDeckSpeed)
{
    FakeDeck deck;
    deck.speeds.insertMultiple(0, 0.5f, block);
    player.linkToTurntable(&deck);
    load(steps((int) rate, { { 0, 0.5f } }));
    player.play(0, 1.0f, false);
    render();
    for (float s : player.getSpeedPath())
        ASSERT_FLOAT_EQ(s, 0.5f);

    player.getMidiParam(SamplePlayer::speedParam)->setParamValue(-12.0f); // an octave down
    render();
    const int ramp = (int) (rate * 0.05);
    // The first sample has already taken one ramp step: 0.5 * (1 - 0.5 / 2205) is about 0.49989.
    EXPECT_NEAR(player.getSpeedPath()[0], 0.5f * (1.0f - 0.5f / (float) ramp), 1e-6f);
    // The extra block covers the remainder of the division, so the ramp has surely ended.
    renderBlocks(ramp / block + 1);
    EXPECT_FLOAT_EQ(player.getSpeedPath().back(), 0.25f);

    // A scratched deck turns "Resync" off every block.
    player.getMidiParam(SamplePlayer::resyncParam)->setParamValue(1.0f);
    deck.scratching = true;
    render();
    EXPECT_EQ(player.getParamValue(SamplePlayer::resyncParam), 0.0f);
}

// The second mix doubles the level to 1.0, which shows that the output is added and can be taken
// more than once for one block. The third channel stays untouched.
TEST_F(SamplerTest, MixingAddsIntoTheFirstTwoChannelsAndWritesAClearedDestination)
{
    load(steps((int) rate, { { 0, 0.5f } }));
    player.play(2000, 1.0f, false);
    renderBlocks(10);

    juce::AudioBuffer<float> dest(3, block);
    dest.clear();
    player.mixOutputTo(dest);
    EXPECT_NEAR(dest.getSample(1, 10), 0.5f, 1e-3f);
    player.mixOutputTo(dest);
    EXPECT_NEAR(dest.getSample(0, 10), 1.0f, 2e-3f);
    EXPECT_EQ(dest.getSample(2, 10), 0.0f);
}

TEST(SamplePlayerRealTime, FivePlayersWithEightJumpsABlockAllocateNothing)
{
    TemporaryMakerFolders folders;
    ScriptedPlayHead head;
    juce::OwnedArray<SamplePlayer> players;
    for (int i = 0; i < 5; ++i)
    {
        auto* p = players.add(new SamplePlayer());
        p->getSharedData().setInternalSampleRate(44100.0f);
        p->setPlayHead(&head);
        p->prepareToPlay(44100.0, 512);
        p->getClip().setSampleRate(44100.0f);
        juce::AudioBuffer<float> audio(2, 44100);
        Signals::sine(audio, 440.0, 44100.0, 0.5f);
        p->getClip().setBuffer(audio);
        p->play(0, 1.0f, false);
    }

    // Starts at 1 so that the test fails if the thread never stores its count.
    size_t allocations = 1;
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        // Reserved before counting, so that the buffer's own storage is not part of the result.
        midi.ensureSize(1024);
        auto run = [&](int blocks) {
            for (int b = 0; b < blocks; ++b)
                for (auto* p : players)
                {
                    for (int j = 0; j < 8; ++j)
                        p->addPlayPoint(1000.0 * (j + 1), 60.0 * j, SamplePlayer::jumpGain);
                    buffer.clear();
                    p->processBlock(buffer, midi);
                }
        };
        // Three uncounted blocks let first-time work happen before the counter starts.
        run(3);
        AllocationCounter::Scope counting;
        run(50);
        allocations = counting.count();
    });
    // The join comes before the read of allocations, which is a plain variable written by the
    // other thread.
    audio.join();
    EXPECT_EQ(allocations, 0u);
    for (auto* p : players)
        EXPECT_TRUE(p->isPlaying());
}

// One thread queues 10000 starts, with a stop at every 97th, while this one renders and checks the
// health of each block. Queued points may merge or be dropped, so no position is checked, only
// that the output stays sound and a later start still works.
TEST_F(SamplerTest, PlayFromAnotherThreadWhileRenderingIsSafe)
{
    load(steps((int) rate, { { 0, 0.5f } }));
    player.play(0, 1.0f, false);
    render();

    std::atomic<bool> done { false };
    std::thread producer([&] {
        for (int i = 0; i < 10000; ++i)
        {
            player.play(i % 20000, 0.5f + (float) (i % 2) * 0.5f, false);
            if (i % 97 == 0)
                player.stop(i % 256);
        }
        done = true;
    });
    int blocks = 0;
    // Renders at least four blocks even if the producer is done before the first.
    while (! done.load() || blocks < 4)
    {
        const auto out = render();
        ASSERT_TRUE(Meters::health(out).allClean()) << blocks;
        ++blocks;
    }
    producer.join();
    render(); // takes what the producer left
    player.play(0, 1.0f, false);
    render();
    EXPECT_EQ(player.getPlayState(), SamplePlayer::Playing);
}
