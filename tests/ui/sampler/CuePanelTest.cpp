/*
 * Drives the sampler's cue view and the panel around it by calling their mouse, timer and paint
 * methods directly, then reads the result back from the player's cue set. Positions are fractions
 * of the clip, so a click at x in an unzoomed view of width w means x / w. The fixture's helpers
 * must run in order: setUpCues first, so that the clip and cues are in place when makeCueView
 * refreshes the view.
 */
#include "ui/sampler/WaveformTestKit.h"

#include "ui/sampler/CueControlUI.h"
#include "ui/toolkit/ButtonPainter.h"
#include "ui/toolkit/ToolkitEvents.h"

namespace
{
using R = juce::Rectangle<int>;
using ToolkitEvents::at;

struct CuePanelTest : WaveformTest
{
    // Cues 0 and 1 at 0.50 and 0.52, the other six empty, on a 100000-sample clip.
    void setUpCues()
    {
        load(sine(100000, 0.25f));
        auto& cues = player.getCues();
        // A player starts with cues of its own, so they are cleared first; otherwise a click could
        // hit one of them.
        for (int i = 0; i < cues.getNumCues(); ++i)
            cues.clearCue(i);
        cues.setCuePoint(0, 0.50f);
        cues.setCuePoint(1, 0.52f);
    }

    // The view is sized and refreshed before it is returned, so it can take clicks at once. At the
    // default 500 pixels, cue 0 at 0.50 lies at x = 250 and cue 1 at 0.52 at x = 260.
    std::unique_ptr<CueWaveform> makeCueView(int w = 500, int h = 100)
    {
        auto view = std::make_unique<CueWaveform>(&player, &player.getCues());
        view->setVisible(true);
        view->setSize(w, h);
        view->refreshUI();
        return view;
    }

    // The height is fixed at 50 even for a view only 30 pixels high: the handler is called
    // directly, so no hit test gets in the way.
    static void click(CueWaveform& view, float x) { view.mouseDown(at(view, { x, 50.0f })); }
};
} // namespace

TEST_F(CuePanelTest, LaysOutTheWaveformAndEightSquarePairsOnTheCueAndClearParameters)
{
    CueControlUI panel(&player);
    panel.setSize(400, 150);
    EXPECT_EQ(panel.getName(), "Sampler Cues");
    EXPECT_EQ(panel.getWaveform().getBounds(), R(0, 0, 400, 100));
    ASSERT_EQ(panel.getNumButtons(), 8);
    for (int i = 0; i < 8; ++i)
    {
        auto* cue = panel.getCueButton(i);
        auto* clear = panel.getClearButton(i);
        // Eight pairs share 400 pixels, which gives 50 a pair and 25 a button: pair 3 has its cue
        // button at 150 and its clear button at 175. The row starts 4 pixels below the waveform
        // and takes the remaining 46.
        EXPECT_EQ(cue->getBounds(), R(50 * i, 104, 25, 46)) << i;
        EXPECT_EQ(clear->getBounds(), R(50 * i + 25, 104, 25, 46)) << i;
        EXPECT_EQ(cue->getMidiParam(), player.getMidiParam(SamplePlayer::firstCueParam + i));
        EXPECT_EQ(clear->getMidiParam(), player.getMidiParam(SamplePlayer::firstClearCueParam + i));
        EXPECT_TRUE((bool) cue->getProperties()[ButtonProperties::square]);
        EXPECT_TRUE((bool) clear->getProperties()[ButtonProperties::square]);
    }
    CueControlUI empty;
    EXPECT_EQ(empty.getNumButtons(), 0) << "buttons exist only once a player was given";
}

TEST_F(CuePanelTest, AClickSelectsTheLastCueInReachOrMarksAPendingPositionThatPlusTurnsIntoACue)
{
    setUpCues();
    auto view = makeCueView();
    click(*view, 255.0f); // 5 px from cue 0 (250) and from cue 1 (260): the later wins
    EXPECT_EQ(view->getSelectedCue(), 1);
    EXPECT_EQ(view->getPendingPosition(), -1);
    EXPECT_TRUE(view->getRemoveButton().isEnabled());
    EXPECT_FALSE(view->getAddButton().isEnabled());

    click(*view, 400.0f);
    EXPECT_EQ(view->getSelectedCue(), -1);
    EXPECT_EQ(view->getPendingPosition(), 400);
    // Two 20-pixel buttons side by side end 4 pixels from the right edge: 476 + 20 = 496 of 500.
    EXPECT_EQ(view->getAddButton().getBounds(), R(456, 4, 20, 20));
    EXPECT_EQ(view->getRemoveButton().getBounds(), R(476, 4, 20, 20));
    view->addCueAtPos();
    // 400 / 500 = 0.8, stored in cue 2 because cues 0 and 1 are taken.
    EXPECT_FLOAT_EQ(player.getCues().getCuePoint(2), 0.8f);
    EXPECT_EQ(view->getSelectedCue(), 2);
    EXPECT_EQ(view->getPendingPosition(), -1);

    // A drag moves the selected cue.
    view->mouseDrag(
        at(*view, { 100.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float>(400.0f, 50.0f)));
    EXPECT_FLOAT_EQ(player.getCues().getCuePoint(2), 0.2f);
}

TEST_F(CuePanelTest, PlusWithEveryCueSetChangesNothingAndRefillsTheFirstClearedCue)
{
    setUpCues();
    // Puts the cues 50 pixels apart, from x = 0 to x = 350, which leaves no free one for the plus
    // button.
    for (int i = 0; i < 8; ++i)
        player.getCues().setCuePoint(i, 0.1f * (float) i);
    auto view = makeCueView();
    click(*view, 475.0f); // 0.95: no cue within reach
    view->addCueAtPos();
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(player.getCues().getCuePoint(i), 0.1f * (float) i) << i;
    EXPECT_EQ(view->getPendingPosition(), 475) << "nothing happened";

    click(*view, 150.0f); // cue 3 at 0.3
    ASSERT_EQ(view->getSelectedCue(), 3);
    view->remCue();
    // A negative position marks a cue as empty.
    EXPECT_LT(player.getCues().getCuePoint(3), 0.0f);
    click(*view, 475.0f);
    view->addCueAtPos();
    EXPECT_FLOAT_EQ(player.getCues().getCuePoint(3), 0.95f);
}

TEST_F(CuePanelTest, PlusAndMinusHideBelow31PixelsAtTheNextClick)
{
    setUpCues();
    auto view = makeCueView(500, 30);
    click(*view, 400.0f);
    EXPECT_FALSE(view->getAddButton().isVisible());
    EXPECT_FALSE(view->getRemoveButton().isVisible());
    // The buttons are checked only after another click, since that is when their visibility is
    // brought up to date.
    view->setSize(500, 31);
    click(*view, 400.0f);
    EXPECT_TRUE(view->getAddButton().isVisible());
}

TEST_F(CuePanelTest, OnlyAClickOnEmptySpaceWhilePlayingMovesThePlayPosition)
{
    setUpCues();
    auto view = makeCueView();

    // Stopped: the position stays where it is.
    click(*view, 400.0f);
    render();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FLOAT_EQ(player.getPlayPosition(), 0.0f);

    player.play(10000, 1.0f, false);
    render(4);
    ASSERT_TRUE(player.isPlaying());
    const auto before = player.getPlayPosition();
    click(*view, 255.0f); // on cue 1
    render();
    // One rendered block moves the position on by one block at speed 1; a jump to the cue would
    // have put it near 52000.
    EXPECT_NEAR(player.getPlayPosition(), before + (double) block, 2.0f) << "a click on a cue is no jump";
    EXPECT_TRUE(player.plays.size() == 1u);

    click(*view, 400.0f);
    render();
    // 0.8 of 100000 samples is 80000. The tolerance allows for the block that is rendered after
    // the jump.
    EXPECT_NEAR(player.getPlayPosition(), 80000.0f, (float) block + 2.0f);
}

TEST_F(CuePanelTest, AZoomedTrackFindsItsCuesWhereTheyAreDrawn)
{
    player.getSharedData().setInternalSampleRate(1000.0f); // 100000 samples are a track
    setUpCues();
    player.getCues().setCuePoint(2, 0.6f);
    auto view = makeCueView();
    // The view now shows 0.5 to 0.75 of the clip, so x = 200 means 0.5 + 0.25 * 200 / 500 = 0.6,
    // exactly cue 2, and x = 300 means 0.65.
    view->getNavigator()->start = 0.5;
    view->getNavigator()->width = 0.25;
    view->refreshUI();
    ASSERT_FLOAT_EQ(view->getVisibleStart(), 0.5f);
    click(*view, 200.0f);
    EXPECT_EQ(view->getSelectedCue(), 2);
    click(*view, 300.0f); // nothing there
    EXPECT_FLOAT_EQ(view->getCurrentPosition(), 0.65f);
}

TEST_F(CuePanelTest, ThePanelFollowsTheFocusedPlayerAndKeepsItsOwnWhileNoneIsFocused)
{
    RecordingPlayer second;
    CueControlUI panel(&player);
    panel.setSize(400, 150);
    second.focus();
    // The panel looks up the focused player in its timer callback; calling it directly saves
    // waiting for the timer.
    panel.timerCallback();
    ASSERT_EQ(panel.getSampler(), &second);
    for (int i = 0; i < 8; ++i)
    {
        // The cue parameters take indices 6 to 13 and the clear parameters 14 to 21, in cue order.
        EXPECT_EQ(panel.getCueButton(i)->getMidiParam(), second.getMidiParam(6 + i));
        EXPECT_EQ(panel.getClearButton(i)->getMidiParam(), second.getMidiParam(14 + i));
    }
    EXPECT_EQ(panel.getWaveform().getCues(), &second.getCues());

    player.getSharedData().setFocused(nullptr);
    panel.timerCallback();
    EXPECT_EQ(panel.getSampler(), &second);
}

TEST_F(CuePanelTest, APanelOutlivingItsPlayerEditsNothing)
{
    auto doomed = std::make_unique<RecordingPlayer>();
    doomed->getClip().setSampleRate((float) rate);
    doomed->getClip().setBuffer(sine(100000, 0.25f));
    CueControlUI panel(doomed.get());
    panel.setSize(400, 150);
    auto& view = panel.getWaveform();
    // 330 / 400 = 0.825. The neighbouring cues lie at x = 300 and x = 350, both out of reach, so
    // the click leaves a pending position.
    view.mouseDown(at(view, { 330.0f, 50.0f })); // between the default cues at 0.75 and 0.875
    ASSERT_EQ(view.getPendingPosition(), 330);
    // From here on the panel and its view outlive the player they were built on. Each call below
    // must return without touching it, and the pending position must still be 330 at the end.
    doomed.reset();
    view.addCueAtPos(); // the cue set went with its player
    view.remCue();
    view.mouseDown(at(view, { 100.0f, 50.0f }));
    panel.timerCallback();
    // Painting into an image runs the drawing code of the panel and its children without a window.
    juce::Image image(juce::Image::ARGB, 400, 150, true);
    juce::Graphics g(image);
    panel.paintEntireComponent(g, false);
    EXPECT_EQ(view.getPendingPosition(), 330);
}
