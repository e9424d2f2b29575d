/*
 * Tests a stream that records into a ring at its write head and plays from a read head moved by a
 * deck's array of per-sample speeds. A typical test places the heads, writes the speeds, processes
 * a block in place and compares the output with noise recorded earlier. Tests that replay older
 * audio first park the write head at 3000000, where the silence they feed in cannot overwrite it.
 * Speeds are usually written again before a block, as processing can change the array.
 */
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "turntable/ScratchableStream.h"
#include "turntable/deck/DeckFixture.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 88200.0;
constexpr int block = 512;

// A deck at 88.2 kHz whose speed array the test writes before each block of the stream.
struct ScratchableStreamTest : ::testing::Test
{
    // The stream is prepared before it is linked, and the length is read after that because it
    // depends on the prepared rate.
    ScratchableStreamTest()
    {
        fixture.run();
        stream.prepareToPlay(rate, block);
        fixture.deck->linkStream(&stream);
        length = stream.getRingLength();
    }
    // The deck lets go of the stream while both still exist: stream is declared after fixture, so
    // it is destroyed first.
    ~ScratchableStreamTest() override { fixture.deck->linkStream(nullptr); }

    // The deck reports the array's length itself; writing block values stays in bounds only while
    // the two agree.
    float* speeds()
    {
        int n = 0;
        auto* s = fixture.deck->getWritableSpeedPath(n);
        EXPECT_EQ(n, block);
        return s;
    }

    void setSpeed(float v) { std::fill(speeds(), speeds() + block, v); }

    // One block of the stream on input; returns the output.
    static juce::AudioBuffer<float> run(ScratchableStream& s, const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> b(input);
        juce::MidiBuffer midi;
        s.processBlock(b, midi);
        return b;
    }

    // Records blocks of the noise signal with the stream unlinked (the output stays silent).
    static void record(ScratchableStream& s, const juce::AudioBuffer<float>& audio)
    {
        auto* deck = s.getLinkedTurntable();
        s.linkToTurntable(nullptr);
        // Each pass copies a full block, so audio must hold a multiple of 512 samples.
        for (int start = 0; start < audio.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> b(2, block);
            for (int c = 0; c < 2; ++c)
                b.copyFrom(c, 0, audio, c, start, block);
            run(s, b);
        }
        s.linkToTurntable(deck);
    }

    DeckFixture fixture { rate, block };
    ScratchableStream stream;
    int length = 0;
};
} // namespace

TEST_F(ScratchableStreamTest, TheRingIsSixtySecondsAtThePreparedRate)
{
    // Unprepared, the ring has 60 times 44100 samples; prepared, 60 times 88200.
    EXPECT_EQ(ScratchableStream().getRingLength(), 2646000);
    EXPECT_EQ(length, 5292000);
    EXPECT_EQ(stream.getName(), "Scratchable Stream");
}

TEST_F(ScratchableStreamTest, AfterResyncEveryBlockReplaysTheBlockJustRecorded)
{
    // The write head starts 1000 samples before the ring's end, so the second of the six blocks
    // wraps to index 0.
    stream.setHeads(length - 1000, 0.0);
    stream.resync();
    for (int b = 0; b < 6; ++b)
    {
        SCOPED_TRACE(b);
        const auto input = Signals::stereoNoise(block, b, -1.0f, 1.0f);
        // Block 3 asks for double speed, yet its output must still equal its input: after a resync
        // the requested speed must not show.
        setSpeed(b == 3 ? 2.0f : 1.0f);
        const auto output = run(stream, input);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ(output.getSample(c, i), input.getSample(c, i)) << c << " " << i;
        EXPECT_EQ(speeds()[block - 1], 1.0f) << "the deck's array lands on the write head";
        EXPECT_EQ(stream.getReadPosition(), (double) stream.getWritePosition());
    }
}

TEST_F(ScratchableStreamTest, OneBlockBehindTheWriteHeadTheBlockPlaysUnchanged)
{
    stream.resync();
    const auto first = Signals::stereoNoise(block, 1, -1.0f, 1.0f);
    setSpeed(1.0f);
    run(stream, first);
    // Setting the heads must also end the hold of the resync, or the second block would play in
    // place of the first.
    stream.setHeads(stream.getWritePosition(), stream.getWritePosition() - block);

    const auto output = run(stream, Signals::stereoNoise(block, 2, -1.0f, 1.0f));
    for (int i = 0; i < block; ++i)
    {
        ASSERT_EQ(output.getSample(0, i), first.getSample(0, i)) << i;
        ASSERT_EQ(speeds()[i], 1.0f);
    }
}

TEST_F(ScratchableStreamTest, ASlowReadAtTheRingsEndMatchesTheSameReadNearItsStart)
{
    const auto audio = Signals::stereoNoise(24 * block, 9, -0.5f, 0.5f);
    const int late = (int) (59.9 * rate);
    ScratchableStream near;
    near.prepareToPlay(rate, block);

    // 12288 samples go in from index 5283180, so the last 3468 land at the ring's start; in the
    // near ring the same audio runs unbroken from 1000.
    stream.setHeads(late, 0.0);
    record(stream, audio);
    near.setHeads(1000, 0.0);
    record(near, audio);
    stream.setHeads(3000000, late);
    near.setHeads(3000000, 1000);
    near.linkToTurntable(fixture.deck);

    const juce::AudioBuffer<float> silence = Signals::stereoNoise(block, 0, 0.0f, 0.0f);
    // 28 blocks at 0.75 travel 10752 samples: past the ring's end, which lies 8820 samples on.
    double worst = 0.0;
    for (int b = 0; b < 28; ++b)
    {
        setSpeed(0.75f);
        const auto wrapped = run(stream, silence);
        // Both streams follow the same deck array, and the first run may have changed it.
        setSpeed(0.75f);
        const auto reference = run(near, silence);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                worst = std::max(worst, (double) std::abs(wrapped.getSample(c, i) - reference.getSample(c, i)));
    }
    // near is destroyed at the end of this body, before the deck.
    near.linkToTurntable(nullptr);
    EXPECT_LT(worst, 1e-4);
    // 5283180 + 10752 is 1932 past the ring's 5292000 samples.
    EXPECT_NEAR(stream.getReadPosition(), std::fmod(late + 28 * block * 0.75, (double) length), 1e-6);
}

TEST_F(ScratchableStreamTest, ABackwardReadThroughIndexZeroContinuesFromTheRingsEnd)
{
    const auto audio = Signals::stereoNoise(24 * block, 4, -1.0f, 1.0f);
    // The first 2000 samples fill the ring's end and sample 2000 stands at index 0, so index 5000
    // holds sample 7000.
    const int start = length - 2000;
    stream.setHeads(start, 0.0);
    record(stream, audio);
    const int read = 5000; // audio sample 7000
    stream.setHeads(3000000, read);

    const juce::AudioBuffer<float> silence = Signals::stereoNoise(block, 0, 0.0f, 0.0f);
    for (int b = 0; b < 12; ++b)
    {
        setSpeed(-1.0f);
        const auto output = run(stream, silence);
        for (int i = 0; i < block; ++i)
        {
            // The read reaches ring index 0 in block 9 at i = 392, where this is 2000; the next
            // sample, 1999, is the ring's last. The final one is 857, still inside the recording.
            const int index = 2000 + read - (b * block + i);
            ASSERT_EQ(output.getSample(1, i), audio.getSample(1, index)) << b << " " << i;
        }
    }
}

TEST_F(ScratchableStreamTest, TheOverviewAddsTheRingsLevelBehindTheReadHead)
{
    const auto constant = Signals::stereoNoise(20 * block, 0, 0.5f, 0.5f);
    stream.setHeads(100000, 0.0);
    record(stream, constant);
    // The read head stands halfway through the 10240 constant samples, so the 5120 behind it are
    // all at 0.5.
    stream.setHeads(3000000, 100000 + 10 * block);

    juce::Array<float> overview;
    // Starting from 1 tells adding from overwriting: a level of 0.5 must give 1.5.
    overview.insertMultiple(0, 1.0f, 10);
    stream.addToRMSArray(&overview, 5);
    for (auto v : overview)
        EXPECT_EQ(v, 1.0f) << "fewer samples than points add nothing";

    stream.addToRMSArray(&overview, 10 * block);
    for (auto v : overview)
        EXPECT_NEAR(v, 1.5f, 1e-6f);

    // The deck's own overview takes the stream's level on its scale.
    fixture.deck->setPlayHead(&fixture.host);
    fixture.deck->updateArray(10, 0.01f);
    // A level of 0.5 is about -6.02 dB, and (-6.02 + 48) / 51 gives about 0.823.
    for (auto v : fixture.deck->getOverview())
        EXPECT_NEAR(v, (20.0f * std::log10(0.5f) + 48.0f) / 51.0f, 1e-3f);
}

TEST_F(ScratchableStreamTest, TheDecksResyncMovesTheReadHeadOntoTheWriteHead)
{
    stream.setHeads(40000, 1000.0);
    fixture.deck->resync();
    setSpeed(1.0f);
    const auto input = Signals::stereoNoise(block, 5, -1.0f, 1.0f);
    const auto output = run(stream, input);
    // Matches only if the read head has left 1000 for 40000, where this block is recorded.
    EXPECT_EQ(output.getSample(0, 7), input.getSample(0, 7));
    EXPECT_EQ(stream.getReadPosition(), 40000.0 + block);
}

TEST_F(ScratchableStreamTest, WithoutADeckToFollowItRecordsInSilenceAndKeepsItsReadHead)
{
    stream.setHeads(1000, 500.0);
    const auto input = Signals::stereoNoise(256, 3, -1.0f, 1.0f);
    // Linked, but the deck's array is not of this block's length.
    auto output = run(stream, input);
    EXPECT_EQ(output.getMagnitude(0, 256), 0.0f);
    EXPECT_EQ(stream.getReadPosition(), 500.0);

    fixture.deck->linkStream(nullptr);
    juce::AudioBuffer<float> b(2, block);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    for (int i = 0; i < 4; ++i)
    {
        // The noise is made before the scope opens, so only processBlock is counted.
        Signals::whiteNoise(b, i);
        AllocationCounter::Scope scope;
        stream.processBlock(b, midi);
        allocations += scope.count();
        EXPECT_EQ(b.getMagnitude(0, block), 0.0f);
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(stream.getReadPosition(), 500.0);
    EXPECT_EQ(stream.getWritePosition(), 1000 + 256 + 4 * block);

    // What it recorded is there to copy: the samples up to the read head, then those up to the write head.
    juce::AudioBuffer<float> copy(2, 2000);
    // The read head, at 500, falls on index 100 of the copy, which leaves 1900 places from there
    // on. The input was recorded from ring index 1000, 500 samples later, so its first sample
    // stands at 600.
    EXPECT_EQ(stream.copyAudioTo(&copy, 100), 1900);
    EXPECT_EQ(copy.getSample(1, 100 + 500), input.getSample(1, 0));
}

TEST_F(ScratchableStreamTest, PlayingAlongTheDeckAllocatesNothing)
{
    stream.resync();
    juce::AudioBuffer<float> b(2, block);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    for (int i = 0; i < 8; ++i)
    {
        auto* s = speeds();
        // The speed starts at -0.5, climbs to 1.5 and falls to about -2.1, so the eight blocks
        // take in both directions and the turns between them.
        for (int k = 0; k < block; ++k)
            s[k] = 2.0f * (float) std::sin(0.001 * (i * block + k)) - 0.5f;
        Signals::whiteNoise(b, i);
        AllocationCounter::Scope scope;
        stream.processBlock(b, midi);
        allocations += scope.count();
    }
    EXPECT_EQ(allocations, 0u);
}
