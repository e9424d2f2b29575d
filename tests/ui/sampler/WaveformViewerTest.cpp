/*
 * Checks the layout and the drawing of the waveform view by painting it into images and reading
 * pixels, bounds and counters back. Most tests load a tone of known length and level, so that the
 * expected places can be worked out by hand. The internal rate decides what counts as a track, and
 * tests that need the navigator lower it instead of loading minutes of audio. Comparing a picture
 * taken while playing with one taken at rest isolates the play line and its trail, and the counts
 * of cache reads and path builds show when the outline is made again.
 */
#include "ui/sampler/WaveformTestKit.h"

#include "sampler/player/SamplerTestKit.h"
#include "ui/toolkit/ToolkitEvents.h"

namespace
{
using ToolkitEvents::at;

juce::Colour background(juce::Component& c) { return c.findColour(StyleSheet::deepBackgroundColorId); }

float brightness(juce::Colour c) { return c.getPerceivedBrightness(); }

// Counts how many pixels in a row differ between the two pictures, walking from the given x by
// step, 1 or -1, and stopping at the first equal pixel or at the edge. A start outside the picture
// gives 0.
int tintedRun(const juce::Image& playing, const juce::Image& still, int y, int from, int step)
{
    int n = 0;
    for (int x = from; x >= 0 && x < playing.getWidth() && playing.getPixelAt(x, y) != still.getPixelAt(x, y);
         x += step)
        ++n;
    return n;
}
} // namespace

TEST_F(WaveformTest, LayoutFollowsTheClipAndTheNavigatorShowsForTracksOnly)
{
    auto view = makeView();
    EXPECT_EQ(view->getName(), "WaveformViewer");
    // The empty view has a 25 px button in the middle: (400 - 25) / 2 = 187.5, rounded to 188.
    EXPECT_EQ(view->getLoadButton().getBounds(), juce::Rectangle<int>(188, 25, 25, 25));
    EXPECT_FALSE(view->getLoadButton().getToggleState());

    load(sine(100000, 0.25f));
    view->refreshUI();
    // With a clip the button shrinks into the upper right corner, 2 px from both edges: 400 - 2 -
    // 18 = 380.
    EXPECT_EQ(view->getLoadButton().getBounds(), juce::Rectangle<int>(380, 2, 18, 18));
    EXPECT_TRUE(view->getLoadButton().getToggleState());
    EXPECT_EQ(view->getNavigator()->getBounds(), juce::Rectangle<int>(1, 75, 398, 25));
    EXPECT_FALSE(view->getNavigator()->isVisible());

    // At an internal rate of 1 kHz a track is anything longer than 60000 samples.
    player.getSharedData().setInternalSampleRate(1000.0f);
    // The limit is 60 s x 1000 = 60000 samples, and a clip of exactly that length is not yet a
    // track.
    for (auto [length, shown] : { std::pair { 60000, false }, std::pair { 60001, true } })
    {
        load(juce::AudioBuffer<float>(2, length));
        view->refreshUI();
        EXPECT_EQ(view->getNavigator()->isVisible(), shown) << length;
    }
    player.getSharedData().setInternalSampleRate((float) rate);
}

TEST_F(WaveformTest, TooSmallViewsDrawNothingAndLowOnesOnlyTheCompactBar)
{
    load(sine(100000, 0.25f));
    for (auto [w, h] : { std::pair { 69, 100 }, std::pair { 400, 9 } })
    {
        auto view = makeView(w, h);
        juce::Image image(juce::Image::ARGB, w, h, true);
        // Magenta marks untouched pixels. A transparent image would not do, since drawing nothing
        // and drawing something see-through could look alike.
        image.clear(image.getBounds(), juce::Colours::magenta);
        juce::Graphics g(image);
        view->paint(g);
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3)
                ASSERT_EQ(image.getPixelAt(x, y), juce::Colours::magenta) << w << "x" << h << " at " << x << "," << y;
    }

    auto compact = makeView(400, 30);
    auto still = paintOnly(*compact);
    // The low view paints its bar itself and hides its children. It must not claim to be opaque,
    // as most of its area stays transparent.
    for (auto* child : compact->getChildren())
        EXPECT_FALSE(child->isVisible());
    EXPECT_FALSE(compact->isOpaque());
    EXPECT_EQ(still.getPixelAt(200, 15), juce::Colours::grey); // the bar
    EXPECT_EQ(still.getPixelAt(11, 15), juce::Colours::white); // the dot at 0 while stopped
    EXPECT_EQ(still.getPixelAt(200, 3).getAlpha(), 0);         // nothing else
    EXPECT_EQ(still.getPixelAt(395, 15).getAlpha(), 0);        // the bar ends 5 px inside

    // Starts one block early, so that the single rendered block ends at sample 50000, half of the
    // clip.
    player.play(50000 - block, 1.0f, false);
    render();
    ASSERT_TRUE(player.isPlaying());
    const auto playing = paintOnly(*compact);
    // p = 0.5: the dot's centre at 0.5 x (400 - 22.5) + 11.25.
    EXPECT_EQ(playing.getPixelAt(200, 15), juce::Colours::white);
    // Row 1 lies above the dot; a play line over the full height would show up there.
    EXPECT_EQ(playing.getPixelAt(200, 1).getAlpha(), 0);
    EXPECT_EQ(playing.getPixelAt(11, 15), juce::Colours::grey);

    // Grown again, the view is opaque and has its load button back.
    compact->setSize(400, 100);
    EXPECT_TRUE(compact->isOpaque());
    EXPECT_TRUE(compact->getLoadButton().isVisible());
}

TEST_F(WaveformTest, FewerThanAHundredVisibleSamplesKeepOnePointButTheRestIsDrawn)
{
    // At an internal rate of 1 Hz, 1900 samples are a track; its narrowest window shows 95 of them.
    player.getSharedData().setInternalSampleRate(1.0f);
    load(sine(1900, 0.25f));
    player.getCurrentMetadata().setProperty("title", "Tiny", nullptr);
    auto view = makeView();
    ASSERT_TRUE(view->getNavigator()->isVisible());
    view->getNavigator()->start = 0.5;
    // 0.05 x 1900 = 95 samples, fewer than the hundred that an outline needs.
    view->getNavigator()->width = 0.05;
    view->refreshUI();
    // Sample 744 is at 0.39, left of the window. One block later 1000 is at 0.526, inside 0.5 to
    // 0.55.
    player.play(1000 - block, 1.0f, false);
    render();
    // The areas checked below are derived from this x, so the play line has to be within the view.
    ASSERT_GE(view->getPlayPos_X(), 0.0f);

    const auto image = paintOnly(*view);
    EXPECT_TRUE(view->getPath().isEmpty());
    EXPECT_EQ(view->getPath().getBounds().getWidth(), 0.0f);

    const auto bg = background(*view);
    // True if some pixel in the area differs from the background by more than 6, summed over red,
    // green and blue, so that tiny deviations in colour do not count as drawing.
    auto differs = [&](juce::Rectangle<int> area) {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt(x, y);
                if (std::abs(p.getRed() - bg.getRed()) + std::abs(p.getGreen() - bg.getGreen())
                        + std::abs(p.getBlue() - bg.getBlue())
                    > 6)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(differs({ 100, 49, 1, 2 }));                             // the centre line
    EXPECT_TRUE(differs({ 5, 80, 60, 20 }));                             // the title
    EXPECT_TRUE(differs({ (int) view->getPlayPos_X(), 5, 1, 10 }));      // the play line
    // The clip plays forwards, so the trail is looked for to the left of the line.
    EXPECT_TRUE(differs({ (int) view->getPlayPos_X() - 15, 5, 10, 1 })); // its trail
    player.getSharedData().setInternalSampleRate((float) rate);
}

TEST_F(WaveformTest, ThePathIsBuiltFromTheCacheOnceForEachChangeOfItsKey)
{
    load(sine(100000, 0.25f));
    // Laid out while hidden, the view builds nothing: the first paint on screen does.
    WaveformViewer view(&player);
    view.setSize(400, 100);
    EXPECT_EQ(player.reads(0) + player.reads(1), 0);
    view.setVisible(true);
    paintOnly(view);
    // One value per 3 px along the upper edge, one per pixel along the lower.
    EXPECT_EQ(player.reads(0), 133);
    EXPECT_EQ(player.reads(1), 398);
    EXPECT_EQ(player.reads(-1), 0);

    // With the size, window and clip unchanged, neither another paint nor an explicit rebuild or
    // refresh may read the cache.
    player.forgetCalls();
    paintOnly(view);
    view.RebuildPath();
    view.refreshUI();
    EXPECT_EQ(player.reads(0) + player.reads(1), 0);

    // Once visible, the view rebuilds on the resize itself, without a paint: 298 / 3 = 99.3 gives
    // 100 values.
    view.setSize(300, 100);
    EXPECT_EQ(player.reads(0), 100);
}

TEST_F(WaveformTest, MovingTheNavigatorsWindowRebuildsThePathOnce)
{
    player.getSharedData().setInternalSampleRate(1000.0f);
    load(sine(100000, 0.25f)); // 100 s at the internal rate: a track
    auto view = makeView();
    ASSERT_TRUE(view->getNavigator()->isVisible());
    const int builds = view->getPathBuildCount();

    auto& navigator = *view->getNavigator();
    // Dragging down by 75 px narrows the window to half about the pressed middle, so it starts at
    // 0.5 - 0.25 = 0.25.
    ToolkitEvents::pressAndDrag(navigator, { 200.0f, 5.0f }, { 200.0f, 80.0f });
    pump();
    // However many changes the drag causes, they must end in a single rebuild once the messages
    // are delivered.
    EXPECT_EQ(view->getPathBuildCount(), builds + 1);
    EXPECT_FLOAT_EQ(view->getVisibleWidth(), 0.5f);
    EXPECT_NEAR(view->getVisibleStart(), 0.25f, 0.01f);
    player.getSharedData().setInternalSampleRate((float) rate);
}

TEST_F(WaveformTest, WhileRecordingEveryTenthTickRebuildsThePath)
{
    auto view = makeView();
    player.setPlayMode(SamplePlayer::Loop);
    player.recordNewClip();
    ASSERT_TRUE(player.isRecording());
    const int builds = view->getPathBuildCount();
    // Thirty ticks called by hand make 30 / 10 = 3 rebuilds.
    for (int i = 0; i < 30; ++i)
        view->timerCallback();
    EXPECT_EQ(view->getPathBuildCount(), builds + 3);
}

TEST_F(WaveformTest, TheOutlineStandsAtTheClipsLevel)
{
    // RMS 0.177: L = (20 log10 0.177 + 48) / 51 = 0.646, at 50 - 32.3 px, scaled by 0.92 and moved down 4.
    struct Case
    {
        float amplitude, y;
    };
    // For the tone, (50 - 32.3) x 0.92 + 4 = 20.3. Silence stays on the centre line, which the
    // scaling leaves in place: 50 x 0.92 + 4 = 50.
    for (auto c : { Case { 0.25f, 20.3f }, Case { 0.0f, 50.0f } })
    {
        load(sine(100000, c.amplitude));
        auto view = makeView();
        const auto image = paintOnly(*view);
        // Searches column 200 from the top to the centre for its brightest row, taken as the
        // outline. Among equally bright rows the topmost wins.
        int brightest = 0;
        for (int y = 0; y <= 50; ++y)
            if (brightness(image.getPixelAt(200, y)) > brightness(image.getPixelAt(200, brightest)))
                brightest = y;
        EXPECT_NEAR((float) brightest, c.y, 2.0f) << c.amplitude;
    }
}

TEST_F(WaveformTest, TheTrailLiesBehindThePlayLineAndGrowsWithTheDecksSpeed)
{
    struct SpeedDeck : FakeDeck
    {
        float getDeckCurrentSpeed() const override { return 2.0f; }
    };
    SpeedDeck deck;

    // A track (100 s at an internal rate of 1 kHz), whose trail no envelope fades.
    player.getSharedData().setInternalSampleRate(1000.0f);
    load(sine(100000, 0.25f));
    auto view = makeView();
    // Taken before anything plays, as the reference for every case below.
    const auto still = paintOnly(*view);

    struct Case
    {
        float freq;
        bool linked;
        int trail; // tinted pixels behind the line, in the direction it came from
    };
    // Backwards play puts the trail on the other side at the same length; the deck's speed of 2
    // doubles it from 20 to 40.
    for (auto c : { Case { 1.0f, false, 20 }, Case { -1.0f, false, 20 }, Case { 1.0f, true, 40 } })
    {
        player.getMidiParam(SamplePlayer::freqParam)->setParamValue(c.freq);
        player.linkToTurntable(c.linked ? &deck : nullptr);
        player.play(50000, 1.0f, false);
        // 12 x 256 samples are about 70 ms, longer than the rate takes to settle.
        render(12); // the rate settles within 50 ms
        ASSERT_NEAR(player.getCurrentRate(), c.freq, 1.0e-4f);

        const int x = (int) view->getPlayPos_X();
        // Leaves room for the longest trail, 40 px, to the left of the line.
        ASSERT_GT(x, 50);
        const auto playing = paintOnly(*view);
        const int behind = c.freq > 0.0f ? -1 : 1;
        // Row 2 holds nothing but the background, the play line and the trail.
        const int run = tintedRun(playing, still, 2, x + behind, behind);
        // The far end of the trail may be too faint to change a pixel, hence the 2 px of slack
        // downwards.
        EXPECT_GE(run, c.trail - 2) << c.freq << (c.linked ? " linked" : "");
        EXPECT_LE(run, c.trail) << c.freq << (c.linked ? " linked" : "");
        // Ahead of the line, on the side it is moving towards, nothing may be tinted.
        for (int i = 1; i <= 20; ++i)
            ASSERT_EQ(playing.getPixelAt(x - behind * i, 2), still.getPixelAt(x - behind * i, 2)) << c.freq << " " << i;
    }
    // The deck is a local and goes before the fixture's player does, so the player must let go of
    // it here.
    player.linkToTurntable(nullptr);
    player.getSharedData().setInternalSampleRate((float) rate);
}
