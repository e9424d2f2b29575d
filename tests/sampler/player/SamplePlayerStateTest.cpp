// The pad's colour and icon, and what the player does when its clip or its store asset changes.
#include "sampler/player/SamplerTestKit.h"

#include "support/LoopbackWebService.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// Reads the installed default look, so a test must call StyleSheet::installAsDefault first or the
// colours come from another look.
juce::Colour palette(int id) { return juce::LookAndFeel::getDefaultLookAndFeel().findColour(id); }

juce::Path pathOf(const juce::DrawablePath& icon) { return icon.getPath(); }

// Compares outlines by their text form, so a separate copy counts as the same.
bool samePath(const juce::Path& a, const juce::Path& b) { return a.toString() == b.toString(); }
} // namespace

using SamplerPadState = SamplerTest;

TEST_F(SamplerPadState, ThePadColourFollowsLoadingPlayingAndTheFinalBlend)
{
    StyleSheet::installAsDefault();
    const auto base = palette(10000), highlight = palette(10001);
    EXPECT_EQ(player.getStateColourBeforeBlend(), base) << "empty";
    // The final colour blends a third of the half-bright highlight over the state colour, even on
    // an empty pad.
    EXPECT_EQ(player.getStateColour(), base.interpolatedWith(highlight.withBrightness(0.5f), 0.33f));

    load(steps(44100, { { 0, 0.0f } }));
    EXPECT_EQ(player.getStateColourBeforeBlend(), base.interpolatedWith(highlight, 0.66f)) << "loaded";

    // A playing loop at silence.
    player.setPlayMode(SamplePlayer::Loop);
    player.play(0, 1.0f, false);
    renderBlocks(2);
    ASSERT_TRUE(player.isPlaying());
    EXPECT_EQ(player.getStateColourBeforeBlend(), juce::Colours::yellowgreen.withBrightness(0.2f));
    // The mode changes while the loop still plays; the colour must follow the current mode, not
    // the mode the playback started in.
    player.setPlayMode(SamplePlayer::OneShot);
    EXPECT_EQ(player.getStateColourBeforeBlend(), juce::Colours::green.withBrightness(0.2f));
}

TEST_F(SamplerPadState, ThePadIconIsACopyOfTheStyleSheetsIcon)
{
    StyleSheet::installAsDefault();
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE(sheet, nullptr);
    // Copied before the player is asked for its first icon, so that the check at the end of the
    // test can tell whether getStatePath altered the sheet's own path.
    const auto folderBefore = pathOf(sheet->folderShapeIcon);
    EXPECT_TRUE(samePath(player.getStatePath(), folderBefore)) << "nothing loaded";

    load(steps(44100, { { 0, 0.0f } }));
    EXPECT_TRUE(samePath(player.getStatePath(), pathOf(sheet->playIcon))) << "a one-shot at rest";
    player.setPlayMode(SamplePlayer::Loop);
    EXPECT_TRUE(samePath(player.getStatePath(), pathOf(sheet->loopIcon)));
    player.play(0, 1.0f, false);
    renderBlocks(2);
    EXPECT_TRUE(samePath(player.getStatePath(), pathOf(sheet->loopActiveIcon))) << "a playing loop";
    player.setPlayMode(SamplePlayer::OneShot);
    EXPECT_TRUE(samePath(player.getStatePath(), pathOf(sheet->playOnIcon))) << "a playing one-shot";

    // The player was asked for its icon in five states by now; the shared sheet must still hold
    // what it held at the start.
    EXPECT_TRUE(samePath(pathOf(sheet->folderShapeIcon), folderBefore));
    EXPECT_EQ(sheet->loopActiveIcon.getStrokeFill().colour, juce::Colours::yellowgreen);
}

TEST_F(SamplerPadState, TheClipCountsAsLoadingWhileItsLoaderRuns)
{
    StyleSheet::installAsDefault();
    EXPECT_FALSE(player.isLoading());
    const auto file = folders.getRoot().getChildFile("long.wav");
    {
        // Twenty seconds are 882000 samples per channel, enough work that the loader is still
        // running when the test looks right after loadAudio. The braces matter too: the writer
        // must be destroyed, which completes the WAV file, before the player opens it.
        juce::AudioBuffer<float> audio(2, 44100 * 20);
        audio.clear();
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            juce::WavAudioFormat().createWriterFor(stream.get(), 44100.0, 2, 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        // A writer that was created owns the stream, so the pointer gives it up here to avoid a
        // double delete. Had creation failed, the assertion above would have returned with the
        // stream still owned by its pointer.
        stream.release();
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    player.loadAudio(file);
    EXPECT_TRUE(player.isLoading());
    EXPECT_TRUE(
        samePath(player.getStatePath(),
                 pathOf(dynamic_cast<StyleSheet&>(juce::LookAndFeel::getDefaultLookAndFeel()).folderShapeIcon)));
    // Both conditions are needed: the end of loading alone would also be met by a load that left
    // the clip empty.
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! player.isLoading() && player.hasSamples(); }, 10000));
}
