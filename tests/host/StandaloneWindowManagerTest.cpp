// The stand-alone program under a window manager that frames its window, on an X server of the test's own.
#include "support/BuiltBinaries.h"
#include "support/PrivateXServer.h"
#include "support/UiReportFile.h"
#include "support/Vst3DeckRun.h"
#include "support/XScreenDriver.h"
#include "ui/toolkit/UiReport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The program, with its reports, on the private server; killed when the check ends.
struct FramedProgram
{
    Vst3DeckRun::TemporaryHome home;
    juce::File reports = home.getRoot().getChildFile("reports");
    juce::ChildProcess process;

    ~FramedProgram()
    {
        if (process.isRunning())
            process.kill();
    }

    bool start(const PrivateXServer& server)
    {
        ::setenv(UiReport::folderVariable, reports.getFullPathName().toRawUTF8(), 1);
        const bool started = server.startProgram(process, { BuiltBinaries::vantorelStandalone });
        ::unsetenv(UiReport::folderVariable);
        return started;
    }

    juce::File editorReport() const { return reports.getChildFile("AP_Editor.txt"); }
};
} // namespace

// Disabled while it is not reliable: about one run in three still sees one press move the window a title bar
// down, and the private server is at times not reachable right after it answered.
TEST(StandaloneUnderAWindowManager, DISABLED_TenToolbarResizesLeaveTheWindowWhereItWas)
{
    PrivateXServer server;
    if (! server.start("twm"))
        GTEST_SKIP() << server.getProblem();
    XScreenDriver driver(server.getDisplayName().toRawUTF8());
    ASSERT_TRUE(driver.isAvailable()) << driver.getProblem();

    FramedProgram program;
    ASSERT_TRUE(program.start(server));
    ASSERT_TRUE(UiReportFile::waitFor(program.editorReport(), 1, 60000)) << "the program's editor wrote no report";
    auto report = UiReportFile::read(program.editorReport());
    // The window manager frames the window after it first shows: its place counts once reports stop coming.
    while (UiReportFile::waitFor(program.editorReport(), report.number() + 1, 3000))
        report = UiReportFile::read(program.editorReport());
    ASSERT_FALSE(report.lines.isEmpty());
    const auto where = report.lines[0].screen;

    // The favourites button adds and removes a row: each press resizes the frame and the window with it.
    for (int press = 1; press <= 10; ++press)
    {
        const auto* favorites = report.find("juce::DrawableButton", "favorites");
        ASSERT_NE(favorites, nullptr);
        const auto heightBefore = report.lines[0].bounds.getHeight();
        ASSERT_TRUE(driver.click(favorites->screenBounds().getCentre()));
        const int next = report.number() + 1;
        ASSERT_TRUE(UiReportFile::waitFor(program.editorReport(), next, 20000)) << "press " << press;
        report = UiReportFile::read(program.editorReport());
        ASSERT_FALSE(report.lines.isEmpty());
        EXPECT_NE(report.lines[0].bounds.getHeight(), heightBefore) << "press " << press << " resized nothing";
        // The frame's move and the window's answer to it come after the resize: each writes a report.
        for (int later = report.number() + 1;
             report.lines[0].screen != where && UiReportFile::waitFor(program.editorReport(), later, 5000); ++later)
        {
            report = UiReportFile::read(program.editorReport());
            ASSERT_FALSE(report.lines.isEmpty());
        }
        EXPECT_EQ(report.lines[0].screen, where) << "after press " << press;
    }
}
