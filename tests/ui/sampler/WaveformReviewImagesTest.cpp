/*
 * Paints the waveform view in several states and writes the pictures out under fixed names. The
 * states follow one another on one player: a zoomed track while it plays, the same view made low,
 * then an empty view that goes through loading and downloading. The test checks that the files
 * exist, not what they show.
 */
#include "support/LoopbackWebService.h"
#include "support/ReviewImages.h"
#include "ui/sampler/WaveformTestKit.h"

namespace
{
// A tone whose level swells and fades, so that the overview has a shape.
juce::AudioBuffer<float> swelling(int length)
{
    juce::AudioBuffer<float> b(2, length);
    for (int i = 0; i < length; ++i)
    {
        const float t = (float) i / (float) length;
        // Three humps, each lower than the last: the first peaks at t = 1/6 with about 0.05 + 0.6
        // x 0.917 = 0.6, so nothing clips.
        const float level = 0.05f
                            + 0.6f * std::abs(std::sin(juce::MathConstants<float>::pi * 3.0f * t)) * (1.0f - 0.5f * t);
        for (int c = 0; c < 2; ++c)
            b.setSample(c, i, level * std::sin(0.05f * (float) i + (float) c));
    }
    return b;
}
} // namespace

TEST_F(WaveformTest, ReviewImagesOfTheViewsStates)
{
    // A zoomed track with cue handles, playing.
    player.getSharedData().setInternalSampleRate(1000.0f);
    load(swelling(100000));
    for (auto [cue, at] : { std::pair { 0, 0.45f }, std::pair { 1, 0.5f }, std::pair { 2, 0.62f } })
        player.getCues().setCuePoint(cue, at);
    auto view = makeView(600, 150);
    view->getNavigator()->start = 0.4;
    view->getNavigator()->width = 0.3;
    view->refreshUI();
    // 52000 of 100000 is 0.52, inside the shown window of 0.4 to 0.7, so the play line falls in
    // the picture.
    player.play(52000, 1.0f, false);
    render();
    EXPECT_TRUE(ReviewImages::write(paintInto(*view), "sampler-waveform-track-zoomed").existsAsFile());

    view->setSize(400, 30);
    EXPECT_TRUE(ReviewImages::write(paintInto(*view), "sampler-waveform-compact").existsAsFile());
    player.getSharedData().setInternalSampleRate((float) rate);

    player.clear();
    auto empty = makeView(400, 100);
    EXPECT_TRUE(ReviewImages::write(paintInto(*empty), "sampler-waveform-empty").existsAsFile());

    player.loadingShown = true;
    EXPECT_TRUE(ReviewImages::write(paintInto(*empty), "sampler-waveform-loading").existsAsFile());
    player.loadingShown = false;

    // A download the service holds open, at 40 %.
    LoopbackWebService service;
    service.setReply("clip.wav", LoopbackWebService::Reply::held(3000));
    player.getWebClient().download(service.endpoint("clip.wav"));
    // Once the request has arrived, the progress is set by hand in percent and read back as a
    // fraction.
    ASSERT_TRUE(pumpMessagesUntil([&] { return player.isDownloading() && service.count("clip.wav") == 1; }));
    player.getWebClient().downloadProgress = 40;
    EXPECT_NEAR(player.getDownloadProgress(), 0.4f, 1.0e-6f);
    EXPECT_TRUE(ReviewImages::write(paintInto(*empty), "sampler-waveform-downloading").existsAsFile());
    service.releaseHeld();
    player.getWebClient().cancelDownload(juce::File());
}
