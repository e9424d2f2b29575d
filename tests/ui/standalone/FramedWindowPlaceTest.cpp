// The stand-alone program on an X server of the test's own with a framing window manager (twm), driven as
// a user drives it: the window stays where it stands while the toolbar resizes it.
#include "support/BuiltBinaries.h"
#include "support/PrivateXServer.h"
#include "support/UiReportFile.h"
#include "support/UniqueTemporaryFolder.h"
#include "support/XScreenDriver.h"
#include "ui/toolkit/UiReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace
{
// Polls until done holds; false once maxMs of wall time passed (a check may itself take a while).
bool waitUntil(const std::function<bool()>& done, int maxMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + maxMs;
    for (;;)
    {
        if (done())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        juce::Thread::sleep(50);
    }
}

// Where CI runs the suite, a missing server or window manager fails the test: there nothing was checked.
bool mustRun()
{
    return juce::SystemStats::getEnvironmentVariable("CI", {}) == "true"
           || juce::SystemStats::getEnvironmentVariable("VANTOREL_REQUIRE_DISPLAY", {}).isNotEmpty();
}
} // namespace

TEST(FramedWindowPlace, TenToolbarResizesUnderAWindowManagerLeaveTheWindowWhereItStood)
{
    PrivateXServer server;
    if (! server.start("twm"))
    {
        if (mustRun())
            FAIL() << "no X server with a window manager: " << server.getProblem();
        GTEST_SKIP() << "no X server with a window manager: " << server.getProblem();
    }
    XScreenDriver driver(server.getDisplayName().toRawUTF8());
    ASSERT_TRUE(driver.isAvailable()) << driver.getProblem();

    const UniqueTemporaryFolder home("framed-window");
    ASSERT_TRUE(home.getFile().isDirectory());
    const auto reports = home.getFile().getChildFile("reports");
    ASSERT_TRUE(reports.createDirectory());
    juce::ChildProcess program;
    ASSERT_TRUE(server.startProgram(program, { "/usr/bin/env", "HOME=" + home.getFile().getFullPathName(),
                                               juce::String(UiReport::folderVariable) + "=" + reports.getFullPathName(),
                                               BuiltBinaries::vantorelStandalone }));
    struct Ending
    {
        juce::ChildProcess& process;
        ~Ending()
        {
            process.kill();
            process.waitForProcessToFinish(10000);
        }
    } ending { program };

    const auto window = [&] { return driver.windowNamed("Vantorel"); };
    // The window's place, once two reads a moment apart agree (the window manager has answered).
    std::optional<juce::Rectangle<int>> resting;
    const auto rests = [&](const std::function<bool(juce::Rectangle<int>)>& wanted, int boundMs = 30000) {
        return waitUntil(
            [&] {
                const auto first = window();
                juce::Thread::sleep(200);
                resting = window();
                return first && resting && *first == *resting && wanted(*resting);
            },
            boundMs);
    };

    // The automation button, against the program's window, both as the program's report saw them at one
    // moment: the report's screen column can still hold the window's place from before the manager framed
    // it, and the presses go where the server says the window stands now.
    const auto reportFile = reports.getChildFile("AP_Editor.txt");
    juce::Point<int> buttonInWindow;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (! rests([](juce::Rectangle<int>) { return true; }) || ! reportFile.existsAsFile())
                return false;
            const auto report = UiReportFile::read(reportFile);
            const auto* button = report.find("juce::DrawableButton", "Automation Tools");
            if (button == nullptr || ! report.header.containsKey("window"))
                return false;
            buttonInWindow = button->screenBounds().getCentre() - report.windowPosition();
            return resting == window() && resting->withZeroOrigin().contains(buttonInWindow);
        },
        60000))
        << "the program's window and its report never came to rest";

    const auto start = resting->getPosition();
    // Unframed, the window itself would stand directly below the root there.
    ASSERT_FALSE(driver.hasTopLevelWindowAt(start)) << "the window manager did not frame the window";
    std::vector<juce::Point<int>> places;
    juce::StringArray shown;
    for (int i = 0; i < 10; ++i)
    {
        const int height = resting->getHeight();
        // A busy program can miss a press while it still settles its first layout: a press that changes
        // nothing is made again, and any extra resize only tests the place once more.
        bool resized = false;
        for (int press = 0; press < 6 && ! resized; ++press)
        {
            ASSERT_TRUE(driver.click(resting->getPosition() + buttonInWindow));
            resized = rests([&](juce::Rectangle<int> r) { return r.getHeight() != height; }, 10000);
        }
        ASSERT_TRUE(resized) << "resize " << i + 1 << " did not happen after six presses";
        places.push_back(resting->getPosition());
        shown.add(resting->getPosition().toString());
    }
    const auto kept = [&](juce::Point<int> p) { return std::abs(p.x - start.x) <= 2 && std::abs(p.y - start.y) <= 2; };
    EXPECT_TRUE(std::all_of(places.begin(), places.end(), kept))
        << "from " << start.toString() << ", after each resize: " << shown.joinIntoString(" | ");
}
