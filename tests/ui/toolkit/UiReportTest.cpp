/*
 * Puts a settings window on the desktop, lets messages run, and reads back the text and picture
 * that UiReport writes to the folder named by an environment variable. The fixture sets that
 * variable before a window is embedded, because a window keeps to the setting it found when it
 * began to be watched. Reports come about a second after a window is ready or has changed, so the
 * tests wait for files or report numbers, or pump past that time to show that nothing comes. The
 * last test needs no report file: it parses a described tree and looks for a covered control.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/CountedPanel.h"
#include "support/PeerMouse.h"
#include "support/LayoutOffenders.h"
#include "support/UiReportFile.h"
#include "support/UniqueTemporaryFolder.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/UiReport.h"

#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
// Looks before each step of 20 ms and once more after the last, so a result that arrives in the
// final step still counts. The limit adds up the pumped steps, not the time done itself takes.
bool pumpUntil(const std::function<bool()>& done, int maxMs)
{
    for (int waited = 0; waited < maxMs; waited += 20)
    {
        if (done())
            return true;
        PeerMouse::pump(20);
    }
    return done();
}

// A host window on the desktop, with a report folder named by the variable; the process has seen its
// first vertical blank, so a window is ready once it has a native window and a size.
class UiReportFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! PeerMouse::hasDisplay())
            GTEST_SKIP() << "no display";
        CountedPanel::alive = 0;
        // The setter returns the test it replaces, and exchange below returns the old flag;
        // TearDown puts both back.
        previousForeground = SettingsWindow::setForegroundTest([] { return true; });
        previousVBlank = shared->vBlankSeen.exchange(true);
        folder = UniqueTemporaryFolder::create("ui-report");
        ASSERT_NE(folder, juce::File());
        setFolderVariable(folder.getFullPathName());
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp has skipped, and then there are no earlier
        // values to restore.
        if (! PeerMouse::hasDisplay())
            return;
        // The windows go first, and the pump lets pending messages run while the folder and the
        // test settings are still there. The count at the end then shows whether each CountedPanel
        // was deleted.
        closeWindow();
        SettingsWindow::closeAllSettingsWindows();
        PeerMouse::pump(20);
        ::unsetenv(UiReport::folderVariable);
        shared->vBlankSeen.store(previousVBlank);
        SettingsWindow::setForegroundTest(previousForeground);
        folder.deleteRecursively();
        EXPECT_EQ(CountedPanel::alive, 0);
    }

    static void setFolderVariable(const juce::String& path) { ::setenv(UiReport::folderVariable, path.toRawUTF8(), 1); }

    SettingsWindow* embed(const juce::String& title)
    {
        host = std::make_unique<juce::Component>();
        host->setBounds(120, 80, 900, 700);
        window = new SettingsWindow(title, new CountedPanel(400, 300), 1.0f);
        host->addAndMakeVisible(window);
        window->setTopLeftPosition(50, 40);
        // The window is already a child with its place when the host goes on the desktop, so it
        // gains a native window complete.
        host->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        host->setVisible(true);
        return window;
    }

    // The host does not own the panel: both go.
    void closeWindow()
    {
        // The pointer turns null once the window is gone, so calling this again, as TearDown does
        // after a test that closed its own window, deletes nothing.
        delete window.getComponent();
        host.reset();
    }

    juce::Array<juce::File> writtenFiles() const
    {
        // Folders are listed as well, so a stray one would be noticed, but the search does not go
        // down into them.
        return folder.findChildFiles(juce::File::findFilesAndDirectories, false);
    }

    juce::SharedResourcePointer<MySharedData> shared;
    SettingsWindow::ForegroundTest previousForeground;
    bool previousVBlank = false;
    juce::File folder;
    std::unique_ptr<juce::Component> host;
    juce::Component::SafePointer<SettingsWindow> window;
};
} // namespace

TEST_F(UiReportFixture, ASettingsWindowWritesItsPictureAndTreeOnceReadyAndAgainAfterEachLayout)
{
    embed("Audio & Midi");
    const auto txt = folder.getChildFile("Audio & Midi.txt");
    const auto png = folder.getChildFile("Audio & Midi.png");

    // Not at once: a second after the window is first ready.
    PeerMouse::pump(500);
    EXPECT_TRUE(writtenFiles().isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return txt.existsAsFile(); }, 5000));

    auto report = UiReportFile::read(txt);
    EXPECT_EQ(report.header["name"], "Audio & Midi");
    EXPECT_EQ(report.number(), 1);
    EXPECT_EQ(report.header["scale"].getDoubleValue(), 1.0);
    EXPECT_TRUE(report.malformed.isEmpty()) << report.malformed.joinIntoString("\n");
    ASSERT_FALSE(report.lines.isEmpty());

    const auto& top = report.lines.getReference(0);
    EXPECT_EQ(top.depth, 0);
    EXPECT_EQ(top.className, "SettingsWindow");
    EXPECT_EQ(top.name, "Settings Window");
    // Bounds are relative to the host, where the window starts at 50, 40. The screen position also
    // counts where the host stands, so the two checks are not the same.
    EXPECT_EQ(top.bounds, window->getBounds());
    EXPECT_EQ(top.screen, window->getScreenPosition());
    EXPECT_EQ(report.windowPosition(), window->getTopLevelComponent()->getScreenPosition());
    EXPECT_TRUE(top.visible && top.showing);

    // The children one level down, each at its place in the window and on screen.
    const auto* content = report.find("CountedPanel");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->depth, 1);
    EXPECT_EQ(content->bounds, window->getContent()->getBounds());
    const auto* close = report.find("juce::TextButton");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->depth, 1);
    EXPECT_EQ(close->screen, window->getCloseButton().getScreenPosition());
    const auto* desktop = report.find("juce::DrawableButton", "Desktop");
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->bounds, window->getDesktopButton().getBounds());
    EXPECT_EQ(desktop->visible, window->getDesktopButton().isVisible());

    const auto picture = juce::ImageFileFormat::loadFrom(png);
    ASSERT_TRUE(picture.isValid());
    // The picture holds the window alone, without the host around it, at one pixel for each unit.
    EXPECT_EQ(picture.getBounds(), window->getLocalBounds());

    // A new size of the content lays the window out anew: a second report describes the new layout.
    window->getContent()->setSize(200, 100);
    // The files keep their names from report to report, so their existence proves nothing here.
    // The number in the header tells the new report from the old.
    ASSERT_TRUE(UiReportFile::waitFor(txt, 2, 5000));
    report = UiReportFile::read(txt);
    EXPECT_EQ(report.lines.getReference(0).bounds, window->getBounds());
    EXPECT_EQ(report.lines.getReference(0).screen, window->getScreenPosition());
    EXPECT_EQ(juce::ImageFileFormat::loadFrom(png).getBounds(), window->getLocalBounds());

    // Moved, it stands elsewhere on screen, and the report follows it.
    window->setTopLeftPosition(window->getPosition() + juce::Point<int>(40, 30));
    // Only the position has changed, which must be enough for a report of its own.
    ASSERT_TRUE(UiReportFile::waitFor(txt, 3, 5000));
    EXPECT_EQ(UiReportFile::read(txt).lines.getReference(0).screen, window->getScreenPosition());

    // With nothing moving, nothing more is written.
    PeerMouse::pump(1500);
    EXPECT_EQ(UiReportFile::read(txt).number(), 3);
    EXPECT_EQ(writtenFiles().size(), 2);
}

TEST_F(UiReportFixture, ATitleThatIsNoFileNameStillWritesInsideTheFolder)
{
    embed("Presets/../../Save: \"A\"");
    ASSERT_TRUE(
        pumpUntil([&] { return folder.findChildFiles(juce::File::findFiles, false, "*.txt").size() == 1; }, 5000));
    const auto files = writtenFiles();
    // The picture is expected as soon as the text is found, so both must be written before the
    // test next looks.
    ASSERT_EQ(files.size(), 2);
    for (auto& f : files)
        EXPECT_EQ(f.getParentDirectory(), folder) << f.getFullPathName();
    // Slashes cannot stand in a file name, so the name on disk differs from the title, but the
    // header keeps the title as it was given.
    EXPECT_EQ(
        UiReportFile::read(folder.findChildFiles(juce::File::findFiles, false, "*.txt").getFirst()).header["name"],
        "Presets/../../Save: \"A\"");
}

TEST_F(UiReportFixture, AWindowDeletedBeforeItsReportWritesNothing)
{
    embed("Short-lived");
    // The window is closed well inside the one second delay, and the longer pump below runs past
    // the time its report would have been due.
    PeerMouse::pump(300);
    closeWindow();
    PeerMouse::pump(1500);
    EXPECT_TRUE(writtenFiles().isEmpty());
}

TEST_F(UiReportFixture, WithoutAFolderInTheVariableNothingIsWritten)
{
    // It lies in the report folder itself, so it is the one entry each round expects to find
    // there.
    const auto plainFile = folder.getChildFile("not-a-folder");
    ASSERT_TRUE(plainFile.replaceWithText("keep"));

    for (auto* setting : { "unset", "empty", "relative", "file" })
    {
        SCOPED_TRACE(setting);
        const juce::String which(setting);
        if (which == "unset")
            ::unsetenv(UiReport::folderVariable);
        else
            setFolderVariable(which == "empty"      ? juce::String()
                              : which == "relative" ? juce::String("reports")
                                                    : plainFile.getFullPathName());

        embed("Inert");
        // Set once the window is watched, the variable changes nothing for it.
        setFolderVariable(folder.getFullPathName());
        PeerMouse::pump(300);
        // A new layout would bring a report for a watched window, so this gives the now valid
        // folder its chance to be used.
        window->getContent()->setSize(300, 200);
        PeerMouse::pump(1500);

        EXPECT_EQ(writtenFiles(), juce::Array<juce::File>({ plainFile }));
        EXPECT_EQ(plainFile.loadFileAsString(), "keep");
        EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("reports").exists());
        // embed overwrites the pointer to the window, so one left open here would be lost without
        // being deleted.
        closeWindow();
    }
}

TEST(LayoutOffenders, AControlUnderALaterSiblingThatTakesPressesIsNamed)
{
    juce::Component panel, cover, passThrough;
    juce::TextButton under("under"), beside("beside"), over("over");
    panel.setSize(200, 100);
    // Added in this order: "over" comes after "cover" and lies above it, which is no fault of a control.
    for (auto* c : std::initializer_list<juce::Component*> { &under, &beside, &cover, &passThrough, &over })
        panel.addAndMakeVisible(c);
    // "under" reaches 40, 20 and "cover" starts at 20, 10, so they share 20 by 10 pixels. "beside"
    // lies within "passThrough" alone, which lets clicks through and so does not count as covering
    // it.
    under.setBounds(0, 0, 40, 20);
    beside.setBounds(100, 0, 40, 20);
    cover.setBounds(20, 10, 60, 60);
    passThrough.setBounds(90, 0, 100, 100);
    passThrough.setInterceptsMouseClicks(false, false);
    over.setBounds(25, 30, 50, 20);
    // JUCE takes a component as showing only when its top-level parent is on the desktop, so the
    // tree is described while the panel is there.
    panel.addToDesktop(0);
    panel.setVisible(true);

    // The description goes through the same format a report file uses, and "w" is the name put
    // before each offender.
    const auto offenders = LayoutOffenders::find(UiReportFile::parse(UiReport::describeTree(panel)), "w");
    panel.removeFromDesktop();
    EXPECT_EQ(offenders,
              juce::StringArray("w: juce::TextButton \"under\" 0 0 40 20 lies under juce::Component 20 10 60 60"))
        << offenders.joinIntoString("\n");
}
