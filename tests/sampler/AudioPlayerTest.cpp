/*
 * Runs AudioPlayer on WAV files generated on the spot, with the test calling both the control
 * methods and the audio callback. The fixture prepares the player at 48000 Hz with blocks of 512,
 * a test writes a file into the temporary folder and starts it by full path, and block() then
 * pulls audio and hands back the mixed buffer. The checks follow the preview from loading, with
 * its length and pitch, through mixing and the closing fade to stopping and replaying. The last
 * test adds a second thread that holds the player's static lock while the callback keeps running.
 */
#include "sampler/AudioPlayer.h"
#include "sampler/PreviewTestFiles.h"
#include "support/AllocationCounter.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct AudioPlayerTest : ::testing::Test
{
    AudioPlayerTest() { player.prepareToPlay(512, 48000.0); }

    // The default frequency of 0 writes a constant signal, so tests can compare mixed samples with
    // plain numbers such as 0.25 + 0.5 = 0.75.
    juce::File wav(const juce::String& name, double rate, int numSamples, double frequency = 0.0, float level = 0.5f)
    {
        return PreviewTestFiles::writeWav(folders.getRoot().getChildFile(name), rate, numSamples, frequency, level);
    }

    // One block of the audio thread on a buffer holding level.
    juce::AudioBuffer<float> block(int numSamples, float level = 0.0f)
    {
        juce::AudioBuffer<float> b(2, numSamples);
        // clear() also marks the buffer as cleared, while getWritePointer() removes that mark, so
        // a zero level tests the flag as well as the samples.
        if (level == 0.0f)
            b.clear();
        else
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(b.getWritePointer(c), level, numSamples);
        player.getNextAudioBlock(juce::AudioSourceChannelInfo(b));
        return b;
    }

    // Declared before player and therefore destroyed after it, so the files outlive the player
    // that may have loaded them.
    TemporaryMakerFolders folders;
    AudioPlayer player;
};
} // namespace

TEST_F(AudioPlayerTest, ThePreviewIsThreeSecondsAtThePlayersRate)
{
    struct Case
    {
        double fileRate;
        int expectedLength;
    };
    // The expected lengths fit a limit of 144000 samples counted in the file: at 48000 Hz they
    // stay 144000, while at 24000 Hz they last 6 seconds and become 288000 at the player's rate.
    for (const auto& c : { Case { 48000.0, 144000 }, Case { 24000.0, 288000 } })
    {
        SCOPED_TRACE(c.fileRate);
        // Ten seconds, 480000 or 240000 samples, is longer than the limit in both cases, so the
        // limit decides the length and not the end of the file.
        const auto file = wav(juce::String((int) c.fileRate) + ".wav", c.fileRate, (int) (10 * c.fileRate), 500.0);
        player.play(file.getFullPathName());
        ASSERT_TRUE(player.isPlaying());
        EXPECT_EQ(player.getPreviewLength(), c.expectedLength);
        EXPECT_EQ(player.getPlayingItem(), file.getFullPathName());
        EXPECT_TRUE(player.isFileLoaded());

        std::vector<float> left((size_t) player.getPreviewLength());
        for (int i = 0; i < (int) left.size(); ++i)
            left[(size_t) i] = player.getPreviewSample(0, i);
        // Measured at the player's 48000 Hz. Samples copied from the 24000 Hz file without
        // conversion would read as 1000 Hz here.
        const double hz = PreviewTestFiles::measuredFrequency(left.data(), (int) left.size(), 48000.0);
        EXPECT_NEAR(hz, 500.0, 0.5) << "the tone keeps its pitch at the player's rate";
    }
}

TEST_F(AudioPlayerTest, TheLastBlockFadesOnlyThePreview)
{
    // 1000 samples are one full block of 512 and then 488, so the preview runs out inside the
    // second block.
    player.play(wav("short.wav", 48000.0, 1000, 0.0, 0.5f).getFullPathName());
    ASSERT_EQ(player.getPreviewLength(), 1000);

    const auto first = block(512, 0.25f);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ(first.getSample(0, i), 0.75f) << i;
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.getPlayPosition(), 512);

    const auto last = block(512, 0.25f);
    // The gain falls over the full block of 512 and not over the 488 samples left: at i = 256 it
    // is 0.5, which gives 0.25 + 0.25 = 0.5.
    for (int i = 0; i < 488; ++i)
        ASSERT_NEAR(last.getSample(1, i), 0.25f + 0.5f * (1.0f - (float) i / 512.0f), 1e-6f) << i;
    for (int i = 488; i < 512; ++i)
        ASSERT_EQ(last.getSample(1, i), 0.25f) << "the mix under the preview keeps its level";
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.getPlayPosition(), 0);

    // A block after the end leaves the buffer as it was, which shows that the rewind to 0 does not
    // start the preview again.
    const auto after = block(512, 0.25f);
    EXPECT_EQ(after.getSample(0, 0), 0.25f);
}

TEST_F(AudioPlayerTest, ABufferMarkedClearGetsThePreviewAlone)
{
    player.play(wav("short.wav", 48000.0, 4000, 0.0, 0.5f).getFullPathName());
    juce::AudioBuffer<float> b(2, 256);
    b.clear();
    player.getNextAudioBlock(juce::AudioSourceChannelInfo(b));
    // JUCE's gain and mix operations may skip a buffer marked as cleared, so a mark left standing
    // would lose the preview further down the chain.
    EXPECT_FALSE(b.hasBeenCleared());
    EXPECT_EQ(b.getSample(1, 255), 0.5f);
}

TEST_F(AudioPlayerTest, QueriesAndPlayFromAPosition)
{
    const auto file = wav("a.wav", 48000.0, 2000);
    player.play(file.getFullPathName());
    player.stop();
    EXPECT_EQ(player.getPlayingItem(), "") << "an item loaded but not playing";
    EXPECT_TRUE(player.isFileLoaded());

    // The preview has 2000 samples. A start at 2001 is refused and leaves the player stopped,
    // while 1500 is taken as the new play position.
    player.play(2001);
    EXPECT_FALSE(player.isPlaying()) << "beyond the preview";
    player.play(1500);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.getPlayPosition(), 1500);
    // Stopped here so that the next check looks at the refused relative path and not at playback
    // left over from position 1500.
    player.stop();

    player.play(juce::String("relative/a.wav"));
    EXPECT_FALSE(player.isPlaying());

    player.play(folders.getRoot().getChildFile("missing.wav").getFullPathName());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.isFileLoaded()) << "a missing file unloads";

    // The same file again restarts it, and play() replays the last path.
    player.play(file.getFullPathName());
    // Moves the position to 512, so the 0 expected below can only come from play() starting again.
    block(512);
    player.play();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.getPlayPosition(), 0);
}

TEST_F(AudioPlayerTest, UnreadableFilesPlayNothingAndAreForgotten)
{
    // The same seeded bytes go out under two extensions, so neither name is enough to make the
    // player accept the contents.
    for (const auto* name : { "noise.wav", "noise.mp3" })
    {
        SCOPED_TRACE(name);
        const auto noise = folders.getRoot().getChildFile(name);
        const auto bytes = PreviewTestFiles::randomBytes(100000, 3);
        noise.replaceWithData(bytes.getData(), bytes.getSize());
        player.play(noise.getFullPathName());
        EXPECT_FALSE(player.isPlaying());
        EXPECT_FALSE(player.isFileLoaded());
        player.play(noise.getFullPathName());
        EXPECT_FALSE(player.isPlaying()) << "asking again does not replay an empty preview";
    }
}

TEST_F(AudioPlayerTest, NothingLoadsBeforeThePlayerIsPrepared)
{
    AudioPlayer unprepared;
    EXPECT_EQ(unprepared.getSampleLimit(), 10000);
    EXPECT_EQ(unprepared.getByteLimit(), 100000);
    unprepared.play(wav("a.wav", 48000.0, 2000).getFullPathName());
    EXPECT_FALSE(unprepared.isPlaying());
    // In both states the byte limit is ten times the sample limit: 10000 and 100000 unprepared,
    // 144000 (3 × 48000) and 1440000 once prepared at 48000 Hz.
    EXPECT_EQ(player.getSampleLimit(), 144000);
    EXPECT_EQ(player.getByteLimit(), 1440000);
}

TEST_F(AudioPlayerTest, TheAudioThreadNeverWaitsForTheLock)
{
    player.play(wav("long.wav", 48000.0, 48000 * 3).getFullPathName());
    ASSERT_TRUE(player.isPlaying());
    block(512);

    // A handshake of two flags: held tells the test that the lock is taken before it measures, and
    // release tells the thread to let go.
    std::atomic<bool> held { false }, release { false };
    std::thread holder([&] {
        const juce::ScopedLock sl(AudioPlayer::getLock());
        held.store(true);
        while (! release.load())
            juce::Thread::sleep(5);
    });
    while (! held.load())
        juce::Thread::sleep(1);

    // Read after the lock is taken, so the differences checked below come from calls that met a
    // held lock.
    const auto misses = player.getLockMisses();
    const int position = player.getPlayPosition();
    double worstMs = 0.0;
    std::size_t allocations = 0;
    const auto until = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    int calls = 0;
    juce::AudioBuffer<float> b(2, 512);
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        b.clear();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Opened after b.clear() and closed with each pass, which keeps the count to the callback
        // itself.
        AllocationCounter::Scope scope;
        player.getNextAudioBlock(juce::AudioSourceChannelInfo(b));
        allocations += scope.count();
        worstMs = juce::jmax(worstMs, juce::Time::getMillisecondCounterHiRes() - start);
        ASSERT_TRUE(b.hasBeenCleared()) << "no audio while the lock is held";
        ++calls;
    }
    release.store(true);
    holder.join();

    std::cout << "[ preview  ] " << calls << " calls while the lock was held, the worst took " << worstMs << " ms\n";
    // One miss per call and an unmoved position: a callback that can't get the lock skips its
    // block, and the preview later goes on from where it was.
    EXPECT_EQ(player.getLockMisses() - misses, (juce::uint64) calls);
    EXPECT_EQ(player.getPlayPosition(), position);
    EXPECT_LT(worstMs, 100.0);
    EXPECT_EQ(allocations, 0u);

    // With the lock free again the next call gets through, moves on by one block of 512 and still
    // allocates nothing.
    AllocationCounter::Scope scope;
    player.getNextAudioBlock(juce::AudioSourceChannelInfo(b));
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(player.getPlayPosition(), position + 512);
}
