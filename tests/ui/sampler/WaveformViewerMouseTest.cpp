/*
 * Drives the waveform view with made-up mouse events, drops and button clicks, and checks what
 * reaches the player behind it. Mouse positions turn into sample positions through the view's
 * width and the navigator's window, and the recording player keeps the resulting calls. File loads
 * are only noted, while play calls also go through to the real player, so a block has to be
 * rendered before it counts as playing or stopped. Hooks that tests install in the view's class or
 * in the settings window are static, so they are put back afterwards.
 */
#include "ui/sampler/WaveformTestKit.h"

#include "support/LoopbackWebService.h"
#include "support/PeerMouse.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/ToolkitEvents.h"

namespace
{
using ToolkitEvents::at;

// Takes the place of the view's drag-out starter for as long as it lives and notes the offered
// paths instead of starting a drag. The starter is shared by all views and captures this object,
// so the destructor must put the previous one back.
struct DragRecorder
{
    DragRecorder()
    {
        previous = WaveformViewer::setDragOutStarter([this](const juce::String& path) { paths.add(path); });
    }
    ~DragRecorder() { WaveformViewer::setDragOutStarter(previous); }
    juce::StringArray paths;
    WaveformViewer::DragOutStarter previous;
};
} // namespace

TEST_F(WaveformTest, AClickPlaysFromThereAndScratchesUntilTheRelease)
{
    load(sine(100000, 0.25f));
    auto view = makeView();
    view->mouseDown(at(*view, { 100.0f, 50.0f }));
    ASSERT_EQ(player.plays.size(), 1u);
    // The view is 400 px wide and shows the whole clip: 100 / 400 x 100000 = 25000.
    EXPECT_EQ(player.plays[0].position, 25000);
    EXPECT_EQ(player.plays[0].gain, 1.0f);
    EXPECT_FALSE(player.plays[0].focus);
    EXPECT_TRUE(player.isScratching());
    EXPECT_TRUE(player.isFocused());
    // The play call takes effect in the next rendered block; without it the drag below would meet
    // a stopped player.
    render();
    ASSERT_TRUE(player.isPlaying());

    // Each 10 ms tick bends the rate towards where the mouse is.
    view->mouseDrag(
        at(*view, { 200.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float>(100.0f, 50.0f)));
    // The ticks are called by hand, so their number is exact. The mouse is at 200 of 400 px, hence
    // the target 50000 each time.
    for (int i = 0; i < 3; ++i)
        view->timerCallback();
    EXPECT_EQ(player.bends, std::vector<int>({ 50000, 50000, 50000 }));
    EXPECT_EQ(player.plays.size(), 1u); // already playing: the drag starts nothing

    // A rate that is clearly off, as a scrub could leave it, shows that the release sets it back
    // to 1.
    player.getMidiParam(SamplePlayer::freqParam)->setParamValue(3.0f);
    view->mouseUp(at(*view, { 200.0f, 50.0f }));
    EXPECT_FLOAT_EQ(player.getMidiParam(SamplePlayer::freqParam)->getParamValue(), 1.0f);
    EXPECT_FALSE(player.isScratching());
    EXPECT_EQ(player.plays.size(), 1u);
    EXPECT_EQ(player.releases, 0);
    view->timerCallback();
    EXPECT_EQ(player.bends.size(), 3u); // the release ended the scrub
}

// With the shot already over, the release of the mouse has nothing to let run on. It starts the
// sample at the release point, 300 / 400 x 100000 = 75000, and releases it at once, which makes
// two plays and one release in all.
TEST_F(WaveformTest, AReleaseAfterTheShotHasStoppedPlaysItFromThereAndReleasesIt)
{
    load(sine(100000, 0.25f));
    auto view = makeView();
    view->mouseDown(at(*view, { 100.0f, 50.0f }));
    render();
    player.stop(0);
    render();
    ASSERT_FALSE(player.isPlaying());
    view->mouseUp(at(*view, { 300.0f, 50.0f }));
    ASSERT_EQ(player.plays.size(), 2u);
    EXPECT_EQ(player.plays[1].position, 75000);
    EXPECT_EQ(player.releases, 1);
}

TEST_F(WaveformTest, AZoomedWindowMapsTheClickIntoItsRange)
{
    player.getSharedData().setInternalSampleRate(1000.0f); // 100000 samples are a track
    load(sine(100000, 0.25f));
    auto view = makeView();
    view->getNavigator()->start = 0.5;
    view->getNavigator()->width = 0.25;
    view->refreshUI();
    view->mouseDown(at(*view, { 100.0f, 50.0f }));
    ASSERT_EQ(player.plays.size(), 1u);
    // The window starts at 0.5 and is 0.25 wide, so a quarter of the way across is 0.5 + 0.25 x
    // 0.25 = 0.5625 of the clip.
    EXPECT_EQ(player.plays[0].position, 56250);
    player.getSharedData().setInternalSampleRate((float) rate);
}

// Without a clip there is no position to play from, so neither a play call nor the scratching
// state may come of a click.
TEST_F(WaveformTest, AnEmptyViewIgnoresTheMouse)
{
    auto view = makeView();
    view->mouseDown(at(*view, { 100.0f, 50.0f }));
    view->mouseUp(at(*view, { 100.0f, 50.0f }));
    EXPECT_TRUE(player.plays.empty());
    EXPECT_FALSE(player.isScratching());
}

TEST_F(WaveformTest, AnOwnedFileDraggedFarOutOfTheViewIsOfferedOnce)
{
    DragRecorder drags;
    const auto folder = folders.getRoot().getChildFile("clips");
    struct Case
    {
        const char* name;
        float distance;
        int drags;
    };
    // The limit lies at 200 px from the press. A clip whose name ends in "_p" is not offered even
    // beyond it.
    for (auto c : { Case { "Beat.wav", 201.0f, 1 }, Case { "Beat.wav", 199.0f, 0 }, Case { "Beat_p.wav", 201.0f, 0 } })
    {
        const auto file = writeWav(folder, c.name);
        ASSERT_TRUE(player.getClip().loadFileToClip(file, true));
        auto view = makeView();
        drags.paths.clear();
        const juce::Point<float> from { 10.0f, 50.0f }, to { 10.0f, 50.0f + c.distance };
        view->mouseDown(at(*view, from));
        view->mouseDrag(at(*view, to, juce::ModifierKeys::leftButtonModifier, from));
        // One more pixel in the same drag: at 202 px the file must not be offered a second time,
        // and at exactly 200 px it must still not be offered at all.
        view->mouseDrag(at(*view, to + juce::Point<float>(0.0f, 1.0f), juce::ModifierKeys::leftButtonModifier, from));
        ASSERT_EQ(drags.paths.size(), c.drags) << c.name << " " << c.distance;
        if (c.drags > 0)
        {
            EXPECT_EQ(drags.paths[0], file.getFullPathName());
        }
        view->mouseUp(at(*view, to));
    }
}

TEST_F(WaveformTest, DropsOfFilesPathsTreesAndLibraryItems)
{
    const auto folder = folders.getRoot().getChildFile("drops");
    const auto a = writeWav(folder, "a.wav"), b = writeWav(folder, "b.wav");
    auto view = makeView();
    using Details = juce::DragAndDropTarget::SourceDetails;
    auto details = [&](const juce::String& text, juce::Component* source = nullptr) {
        return Details(text, source, { 5, 5 });
    };

    // The description's text alone decides here, as no source component is given. Plain words such
    // as "hello" are refused, while a web address of a WAV is accepted.
    for (auto [text, interested] :
         { std::pair { "Sample", true }, std::pair { "drum", true }, std::pair { "File Tree", true },
           std::pair { "hello", false }, std::pair { "https://example.com/x.wav", true } })
        EXPECT_EQ(view->isInterestedInDragSource(details(text)), interested) << text;
    EXPECT_TRUE(view->isInterestedInDragSource(details(a.getFullPathName())));

    // Both descriptions are of interest to the view, yet with no source component behind them they
    // load nothing.
    view->itemDropped(details("Sample"));
    view->itemDropped(details("drum"));
    EXPECT_TRUE(player.loads.empty());

    view->itemDropped(details(b.getFullPathName()));
    view->filesDropped({ a.getFullPathName(), b.getFullPathName() }, 5, 5);
    // The dropped path gives b. Of the two files dropped together only the first, a, is loaded.
    EXPECT_EQ(player.loads, std::vector<juce::File>({ b, a }));

    // A file tree's selection: its first selected file.
    juce::TimeSliceThread scanner("tree scan");
    scanner.startThread();
    juce::DirectoryContentsList list(nullptr, scanner);
    list.setDirectory(folder, false, true);
    // The folder is read on the scanner's thread, so a file can be selected only after both have
    // been listed.
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! list.isStillLoading() && list.getNumFiles() == 2; }));
    juce::FileTreeComponent tree(list);
    tree.setSelectedFile(b);
    pump();
    ASSERT_EQ(tree.getNumSelectedFiles(), 1);
    player.forgetCalls();
    // The text "File Tree" names no file; the view has to get the selection from the source
    // component.
    view->itemDropped(details("File Tree", &tree));
    EXPECT_EQ(player.loads, std::vector<juce::File>({ b }));
    tree.deleteRootItem();
    scanner.stopThread(1000);
}

TEST_F(WaveformTest, AGreenYellowFrameShowsWhileSomethingHovers)
{
    auto view = makeView();
    const juce::DragAndDropTarget::SourceDetails item("Sample", nullptr, { 5, 5 });
    // Samples the left edge at half height, where the frame runs. Each call paints anew, so it
    // shows the state after the latest drag event.
    auto frame = [&] { return paintOnly(*view).getPixelAt(0, 50); };
    EXPECT_NE(frame(), juce::Colours::greenyellow);
    view->itemDragEnter(item);
    EXPECT_EQ(frame(), juce::Colours::greenyellow);
    view->itemDragExit(item);
    EXPECT_NE(frame(), juce::Colours::greenyellow);
    view->fileDragEnter({ "x" }, 1, 1);
    EXPECT_EQ(frame(), juce::Colours::greenyellow);
    // A drop ends the hover as leaving does, even when its list of files is empty.
    view->filesDropped({}, 1, 1);
    EXPECT_NE(frame(), juce::Colours::greenyellow);
}

TEST_F(WaveformTest, AStorePreviewsTitleLosesItsSuffix)
{
    const auto folder = folders.getRoot().getChildFile("titles");
    ASSERT_TRUE(player.getClip().loadFileToClip(writeWav(folder, "Beat_p.wav"), true));
    auto view = makeView();
    // The strip at the lower left in which the title is drawn. Comparing its pixels tests the
    // shown text without reading it from the view.
    const juce::Rectangle<int> box(5, 80, 266, 20);
    const auto preview = paintOnly(*view).getClippedImage(box);

    // The same clip titled "Beat" by its metadata draws the same pixels; "Beat_p2" does not.
    auto titled = [&](const char* title) {
        player.getCurrentMetadata().setProperty("title", title, nullptr);
        return paintOnly(*view).getClippedImage(box);
    };
    auto same = [](const juce::Image& x, const juce::Image& y) {
        for (int j = 0; j < x.getHeight(); ++j)
            for (int i = 0; i < x.getWidth(); ++i)
                if (x.getPixelAt(i, j) != y.getPixelAt(i, j))
                    return false;
        return true;
    };
    EXPECT_TRUE(same(preview, titled("Beat")));
    // Only a "_p" at the very end is cut off. The differing pixels also prove that the comparison
    // can tell two titles apart.
    EXPECT_FALSE(same(preview, titled("Beat_p2")));
    EXPECT_TRUE(same(preview, titled(""))); // an empty title falls back to the file's name
}

TEST_F(WaveformTest, TheLoadButtonClearsALoadedSamplerAndBrowsesForAnEmptyOne)
{
    int opened = 0;
    SamplePlayer* openedFor = nullptr;
    // The opener is replaced so that no browser appears. It captures locals by reference, which is
    // why the previous one is restored before the test ends.
    auto previous = WaveformViewer::setBrowserOpener([&](SamplePlayer& p) {
        ++opened;
        openedFor = &p;
    });

    load(sine(100000, 0.25f));
    auto view = makeView();
    ASSERT_TRUE(view->getLoadButton().getToggleState());
    view->getLoadButton().triggerClick();
    // A triggered click is posted as a message, so nothing has happened until the messages are
    // pumped.
    pump();
    EXPECT_FALSE(player.isLoaded());
    EXPECT_FALSE(view->getLoadButton().getToggleState());
    EXPECT_EQ(opened, 0);

    view->getLoadButton().triggerClick();
    pump();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(openedFor, &player);
    WaveformViewer::setBrowserOpener(previous);
}

TEST_F(WaveformTest, TheLoadButtonOfAnEmptySamplerOpensTheAudioBrowserOverTheEditor)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    // The panel stays in its overlay: the bare X server would otherwise pop it out on the first tick.
    auto previousTest = SettingsWindow::setForegroundTest([] { return true; });
    auto view = makeView();
    view->getLoadButton().triggerClick();
    pump();

    ASSERT_EQ(Screen::getNumOpen(), 1);
    Screen* screen = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    // One screen is open, as checked above, so the search through the desktop's components can
    // find no other.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* s = dynamic_cast<Screen*>(desktop.getComponent(i)))
            screen = s;
    ASSERT_NE(screen, nullptr);
    auto* window = dynamic_cast<SettingsWindow*>(screen->getContent());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getTitle(), "Browse Audio");
    EXPECT_FLOAT_EQ(window->getScale(), 1.25f);
    EXPECT_NE(dynamic_cast<PresetBrowserLayout*>(window->getContent()), nullptr);

    // The panel is closed and the messages are pumped before the count, so that no window is left
    // open for later tests.
    SettingsWindow::closeAllSettingsWindows();
    pump(20);
    EXPECT_EQ(Screen::getNumOpen(), 0);
    SettingsWindow::setForegroundTest(previousTest);
}
