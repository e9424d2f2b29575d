/*
 * Tests the overview strip under the waveform, and the cue handles that stand on the waveform
 * view. The navigator keeps a visible window as a start and a width, both fractions of the clip,
 * which drags change and listeners hear about. Handles place themselves from their cue and the
 * visible range, and write the cue back when dragged or deleted. They depend on having a waveform
 * view as parent, which the last test takes away.
 */
#include "ui/sampler/WaveformTestKit.h"

#include "support/LoopbackWebService.h"
#include "ui/toolkit/ToolkitEvents.h"

namespace
{
using ToolkitEvents::at;

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST_F(WaveformTest, TheNavigatorsWindowZoomsWithVerticalAndScrollsWithSidewaysDrags)
{
    WaveNavigator navigator(&player);
    navigator.setSize(400, 25);
    ChangeCounter changes;
    navigator.addChangeListener(&changes);

    // Zooming keeps the middle of the window: shrinking from 1 to 0.5 leaves 0.5 over, half of it
    // on each side, so the start becomes 0.25; at the least width of 0.05 it is 0.95 / 2 = 0.475.
    // A sideways drag cannot push the start past 1 - 0.05 = 0.95.
    struct Case
    {
        double startBefore, widthBefore;
        juce::Point<float> from, to;
        double width, start;
    };
    const Case cases[] = {
        { 0.0, 1.0, { 200.0f, 5.0f }, { 200.0f, 80.0f }, 0.5, 0.25 },    // down 75 px: half as wide
        { 0.0, 1.0, { 200.0f, 5.0f }, { 200.0f, 305.0f }, 0.05, 0.475 }, // never narrower than 0.05
        { 0.0, 0.05, { 200.0f, 5.0f }, { 400.0f, 5.0f }, 0.05, 0.95 },   // stops at the end
        { 0.25, 0.5, { 200.0f, 155.0f }, { 200.0f, 5.0f }, 1.0, 0.0 },   // up 150 px: the whole file
    };
    for (const auto& c : cases)
    {
        navigator.start = c.startBefore;
        navigator.width = c.widthBefore;
        changes.count = 0;
        navigator.mouseDown(at(navigator, c.from));
        navigator.mouseDrag(at(navigator, c.to, juce::ModifierKeys::leftButtonModifier, c.from));
        EXPECT_NEAR(navigator.width, c.width, 1.0e-9) << c.to.x << "," << c.to.y;
        EXPECT_NEAR(navigator.start, c.start, 1.0e-9) << c.to.x << "," << c.to.y;
        // A change broadcaster delivers later, from the message loop, and merges messages still
        // waiting; the count is therefore read after pumping.
        pump();
        EXPECT_EQ(changes.count, 1);
    }
    // The counter is declared after the navigator and so is destroyed first; it must be off the
    // listener list by then.
    navigator.removeChangeListener(&changes);
}

TEST_F(WaveformTest, TheNavigatorWithoutAClipDrawsOnlyItsBackground)
{
    WaveNavigator navigator(&player);
    navigator.setSize(400, 25);
    const auto image = paintInto(navigator);
    const auto bg = navigator.findColour(StyleSheet::deepBackgroundColorId);
    // ASSERT ends the test at the first wrong pixel instead of reporting thousands of them.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 400; ++x)
            ASSERT_EQ(image.getPixelAt(x, y), bg) << x << "," << y;

    load(sine(100000, 0.25f));
    EXPECT_NE(paintInto(navigator).getPixelAt(0, 12), bg); // the frame
}

TEST_F(WaveformTest, TheNavigatorFollowsTheClipsFileAndLoadsAFileDroppedOnIt)
{
    const auto folder = folders.getRoot().getChildFile("navigator");
    const auto first = writeWav(folder, "first.wav"), second = writeWav(folder, "second.wav", 8000);
    auto view = makeView();
    auto& navigator = *view->getNavigator();
    EXPECT_EQ(navigator.getFile(), juce::File());

    // A clip loaded after the navigator was built replaces its overview at the view's next refresh.
    ASSERT_TRUE(player.getClip().loadFileToClip(first, true));
    view->refreshUI();
    EXPECT_EQ(navigator.getFile(), first);

    // Of several dropped files the first in the list is loaded, here second.wav.
    navigator.filesDropped({ second.getFullPathName(), first.getFullPathName() }, 5, 5);
    ASSERT_TRUE(pumpMessagesUntil(
        [&] { return player.getClip().getFile() == second && ! player.getClip().isLoading() && player.hasSamples(); }));
    // As with the first clip, the navigator takes over the new file only when the view refreshes,
    // so this has to come after the wait for loading.
    view->refreshUI();
    EXPECT_EQ(navigator.getFile(), second);
}

TEST_F(WaveformTest, CueHandlesStandAtTheirCuesWithinTheVisibleRange)
{
    load(sine(100000, 0.25f));
    auto view = makeView(208, 100);
    auto& cues = player.getCues();
    // A cue of -1 counts as empty, so only cue 2 has a place to stand.
    for (int i = 0; i < CueControl::numCues; ++i)
        cues.setCuePoint(i, -1.0f);
    cues.setCuePoint(2, 0.5f);

    auto* handle = view->getIndicator(2);
    handle->checkLocation(0.0f, 1.0f);
    EXPECT_TRUE(handle->isVisible());
    // The cue at 0.5 falls on x 104 of 208, and a handle 20 wide centred there starts at 94. One
    // pixel is left free above and below.
    EXPECT_EQ(handle->getBounds(), juce::Rectangle<int>(94, 1, 20, 98));
    view->getIndicator(3)->checkLocation(0.0f, 1.0f);
    EXPECT_FALSE(view->getIndicator(3)->isVisible()); // an empty cue
    // The visible range now runs from 0.6 to 0.8 and leaves out the cue at 0.5.
    handle->checkLocation(0.6f, 0.2f);
    EXPECT_FALSE(handle->isVisible()); // out of view

    // Dragged past either end, the cue pins to the visible range's ends.
    handle->checkLocation(0.0f, 1.0f);
    for (auto [x, cue] : { std::pair { -80.0f, 0.0f }, std::pair { 500.0f, 1.0f }, std::pair { 52.0f, 0.25f } })
    {
        // The handle moves with its cue, so the point is converted from the view afresh at each
        // step; x 52 of 208 then gives 0.25.
        const auto local = handle->getLocalPoint(view.get(), juce::Point<float>(x, 50.0f));
        handle->mouseDrag(at(*handle, local));
        EXPECT_NEAR(cues.getCuePoint(2), cue, 1.0e-6f) << x;
    }

    // Delete clears the cue and leaves the key to others; the next layout hides the handle.
    EXPECT_FALSE(handle->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey), handle));
    EXPECT_EQ(cues.getCuePoint(2), -1.0f);
    cues.setCuePoint(2, 0.5f);
    EXPECT_FALSE(handle->keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey), handle));
    EXPECT_EQ(cues.getCuePoint(2), -1.0f);
    EXPECT_FALSE(handle->keyPressed(juce::KeyPress('a'), handle));
    view->resized();
    EXPECT_FALSE(handle->isVisible());
}

TEST_F(WaveformTest, AClickedHandleIsTheOnlySelectedOne)
{
    auto view = makeView();
    EXPECT_EQ(view->getSelectedCue(), 0);
    EXPECT_TRUE(view->getIndicator(0)->selected);
    view->getIndicator(5)->mouseDown(at(*view->getIndicator(5), { 2.0f, 2.0f }));
    EXPECT_EQ(view->getSelectedCue(), 5);
    for (int i = 0; i < CueControl::numCues; ++i)
        EXPECT_EQ(view->getIndicator(i)->selected, i == 5) << i;

    std::vector<int> clicks;
    // Once a click callback is set, a click goes to it and the view's own selection stays as it
    // was, here at 5.
    view->setCueClick([&](int i) { clicks.push_back(i); });
    view->getIndicator(3)->mouseDown(at(*view->getIndicator(3), { 2.0f, 2.0f }));
    EXPECT_EQ(clicks, std::vector<int>({ 3 }));
    EXPECT_EQ(view->getSelectedCue(), 5);
}

TEST_F(WaveformTest, LowHandlesAreBareLines)
{
    load(sine(100000, 0.25f));
    player.getCues().setCuePoint(0, 0.5f);
    for (auto [h, numbered] : { std::pair { 30, false }, std::pair { 40, true } })
    {
        auto view = makeView(208, 100);
        auto* handle = view->getIndicator(0);
        // Overrides the height the view gave the handle, since only the height decides whether
        // more than the line is drawn.
        handle->setBounds(0, 0, 20, h);
        juce::Image image(juce::Image::ARGB, 20, h, true);
        {
            // The inner scope ends the drawing before the pixels are read.
            juce::Graphics g(image);
            handle->paint(g);
        }
        int offLine = 0; // drawn pixels away from the line at x 10
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 20; ++x)
                if (std::abs(x - 10) > 1 && image.getPixelAt(x, y).getAlpha() > 0)
                    ++offLine;
        EXPECT_EQ(offLine > 0, numbered) << h;
    }
}

TEST_F(WaveformTest, AHandleOutsideAWaveformViewDoesNothing)
{
    load(sine(100000, 0.25f));
    player.getCues().setCuePoint(1, 0.5f);
    // It has the same size as the views used above, so only the type of the parent differs.
    juce::Component plain;
    plain.setSize(208, 100);
    PositionIndicator handle(&player, 1);
    plain.addChildComponent(handle);
    handle.checkLocation(0.0f, 1.0f);
    EXPECT_FALSE(handle.isVisible());
    EXPECT_TRUE(handle.getBounds().isEmpty());
    // Delete and a drag would change the cue inside a waveform view; here the cue must stay at
    // 0.5.
    handle.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey), &handle);
    handle.mouseDrag(at(handle, { 5.0f, 5.0f }));
    EXPECT_EQ(player.getCues().getCuePoint(1), 0.5f);
}
