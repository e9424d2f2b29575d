/*
 * Tests how the player previews audio from web addresses, with a loopback service as the server. A
 * test sets a reply, calls play() and pumps messages until the player reports playback or has no
 * downloads pending, since audio is installed while messages run. The generated files hold a
 * constant level, so one sample tells which of them is loaded. A later play() or unload() voids
 * the downloads before it.
 */
#include "sampler/AudioPlayer.h"
#include "sampler/PreviewTestFiles.h"
#include "support/LoopbackWebService.h"

#include <gtest/gtest.h>

namespace
{
struct AudioPlayerRemoteTest : ::testing::Test
{
    AudioPlayerRemoteTest()
    {
        player->prepareToPlay(512, 48000.0);
        for (auto [path, level] : { std::pair { "a.wav", 0.5f }, std::pair { "b.wav", 0.25f } })
            service.setReply(path, LoopbackWebService::Reply::bytes(
                                       PreviewTestFiles::wavBytes(48000.0, 4000, 0.0, level), "audio/wav"));
    }

    // True once no download is pending, whether or not it brought any audio, so tests check
    // playback separately.
    bool settled()
    {
        return pumpMessagesUntil([this] { return player->getNumPendingDownloads() == 0; });
    }
    bool playing()
    {
        return pumpMessagesUntil([this] { return player->isPlaying(); });
    }
    // 0.5 and 0.25 are exact in floating point, which allows the tests to compare with EXPECT_EQ.
    float level() const { return player->getPreviewSample(0, 10); }

    void playBlock()
    {
        juce::AudioBuffer<float> b(2, 512);
        b.clear();
        player->getNextAudioBlock(juce::AudioSourceChannelInfo(b));
    }

    // Declared before the player, so the player is destroyed first and the service outlives its
    // downloads.
    LoopbackWebService service;
    std::unique_ptr<AudioPlayer> player = std::make_unique<AudioPlayer>();
};
} // namespace

TEST_F(AudioPlayerRemoteTest, TheAddressPlayingRestartsAndAnotherIsFetched)
{
    const auto a = service.endpoint("a.wav"), b = service.endpoint("b.wav");
    player->play(a);
    ASSERT_TRUE(playing());
    EXPECT_EQ(level(), 0.5f);
    EXPECT_EQ(player->getPlayingItem(), a.toString(true));
    playBlock();
    ASSERT_EQ(player->getPlayPosition(), 512);

    player->play(a);
    // Checked before any messages are pumped, so the restart has to happen inside play() itself.
    EXPECT_EQ(player->getPlayPosition(), 0) << "restarted at once";
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(settled());
    EXPECT_EQ(service.count("a.wav"), 1) << "without a request";

    player->play(b);
    EXPECT_FALSE(player->isPlaying()) << "the current preview stops while the other loads";
    ASSERT_TRUE(playing());
    EXPECT_EQ(level(), 0.25f);
    EXPECT_EQ(service.count("b.wav"), 1);
}

TEST_F(AudioPlayerRemoteTest, OnlyTheNewestRequestInstallsItsAudio)
{
    service.setReply("held.wav", LoopbackWebService::Reply::held(20000));
    player->play(service.endpoint("held.wav"));
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.count("held.wav") == 1; }));
    player->play(service.endpoint("a.wav"));
    player->play(service.endpoint("b.wav"));
    ASSERT_TRUE(settled()) << "the voided downloads do not wait for the server";
    EXPECT_TRUE(player->isPlaying());
    // The level of b.wav; 0.5 would mean that the older request for a.wav had won.
    EXPECT_EQ(level(), 0.25f);
    EXPECT_EQ(player->getPlayingItem(), service.endpoint("b.wav").toString(true));

    // A late answer that unload voided installs nothing.
    player->stop();
    auto late = LoopbackWebService::Reply::bytes(PreviewTestFiles::wavBytes(48000.0, 4000, 0.0, 0.75f));
    // The delay leaves time for unload() to run before the answer arrives.
    late.delayMs = 300;
    service.setReply("late.wav", late);
    player->play(service.endpoint("late.wav"));
    player->unload();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(player->isPlaying());
    // Still the level of b.wav: the 0.75 of the late file has not replaced it.
    EXPECT_EQ(level(), 0.25f);
}

TEST_F(AudioPlayerRemoteTest, BodiesNoFormatReadsInstallNothing)
{
    struct Case
    {
        const char* path;
        LoopbackWebService::Reply reply;
    };
    const Case cases[] = {
        // Large enough that the MP3 reader finds frame headers in it.
        { "noise.bin", LoopbackWebService::Reply::bytes(PreviewTestFiles::randomBytes(100000, 1)) },
        { "noise.mp3", LoopbackWebService::Reply::bytes(PreviewTestFiles::randomBytes(100000, 2)) },
        { "missing.wav", LoopbackWebService::Reply::json("{}", 404) },
        { "empty.wav", LoopbackWebService::Reply::bytes({}) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        service.setReply(c.path, c.reply);
        player->play(service.endpoint(c.path));
        ASSERT_TRUE(settled());
        // Runs the loop a little longer after the last download, so that an install still queued
        // would show before the check.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_FALSE(player->isPlaying());
    }
}

TEST_F(AudioPlayerRemoteTest, OnlyWebAddressesAreFetched)
{
    // The file is a valid WAV that would play if it were read, so the silence comes from the kind
    // of address.
    const auto file = juce::File::createTempFile(".wav");
    const auto bytes = PreviewTestFiles::wavBytes(48000.0, 4000, 0.0, 0.5f);
    file.replaceWithData(bytes.getData(), bytes.getSize());
    player->play(juce::URL(file));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(player->isPlaying());
    file.deleteFile();
}

TEST_F(AudioPlayerRemoteTest, ABodyLongerThanTheByteLimitIsCutThere)
{
    player->prepareToPlay(512, 8000.0);
    ASSERT_EQ(player->getByteLimit(), 240000);
    // Ten seconds of mono float samples, over 320000 bytes. Sent a part at a time: the stand-in resets a
    // connection it closes with the client still reading, which can cut a large body short at any point.
    auto reply = LoopbackWebService::Reply::bytes(PreviewTestFiles::wavBytes(8000.0, 80000, 0.0, 0.5f, 1));
    reply.trickleBytes = 16384;
    reply.trickleIntervalMs = 2;
    service.setReply("long.wav", reply);
    player->play(service.endpoint("long.wav"));
    ASSERT_TRUE(playing());
    // 240000 bytes hold nearly 60000 mono samples of four bytes, about 7.5 seconds. That is more
    // than the 24000 samples, or three seconds at 8000 Hz, kept as the preview.
    EXPECT_EQ(player->getLastDownloadSize(), 240000);
    EXPECT_EQ(player->getPreviewLength(), 24000);
    EXPECT_EQ(player->getPreviewSample(0, 23999), 0.5f) << "three seconds lie within the first part";
}

TEST_F(AudioPlayerRemoteTest, DestroyingThePlayerWithADownloadPendingIsClean)
{
    service.setReply("held.wav", LoopbackWebService::Reply::held(20000));
    player->play(service.endpoint("held.wav"));
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.count("held.wav") == 1; }));
    // Confirms that the download is still open, or the timing below would measure an idle player.
    EXPECT_EQ(player->getNumPendingDownloads(), 1);
    const auto start = juce::Time::getMillisecondCounter();
    player.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 5000u) << "the held connection is cancelled";
    // Dispatches what is still queued after the destruction; a callback reaching for the player
    // would run here.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}
