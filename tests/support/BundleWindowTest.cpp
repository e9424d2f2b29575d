/*
 * Sets up and takes down a plug-in instance whose editor tests drive from outside. SetUp()
 * prepares the settings file and the reports folder before it makes the instance, and open() then
 * makes the editor and its window. report() and reportWhere() read what the UI wrote, and
 * shallowest() with centreOf() turn a line of it into a point to click.
 */
#include "support/BundleWindowTest.h"

#include "framework/shared/ServiceSettings.h"
#include "framework/shared/SettingsFile.h"
#include "support/HostWindow.h"
#include "support/MessagePump.h"
#include "support/PeerMouse.h"
#include "support/Vst3Host.h"
#include "ui/toolkit/UiReport.h"

#include <cstdlib>

bool BundleWindowTest::pumpUntil(const std::function<bool()>& done, int maxMs)
{
    return pumpMessagesUntil(done, patient(maxMs));
}

// The size is unscaled and the screen position is used as it stands: an 80 by 40 line at scale
// 1.25 gives an offset of 50, 25.
juce::Point<int> BundleWindowTest::centreOf(const UiReportFile::Line& line, double scale)
{
    return line.screen
           + juce::Point<int>(juce::roundToInt(line.bounds.getWidth() * scale / 2.0),
                              juce::roundToInt(line.bounds.getHeight() * scale / 2.0));
}

// Among equal depths the first line wins, and null means no match. The result points into the
// report, which must outlive it.
const UiReportFile::Line* BundleWindowTest::shallowest(const UiReportFile& report, const juce::String& className,
                                                       const juce::String& name)
{
    const UiReportFile::Line* found = nullptr;
    for (auto& l : report.lines)
        if (l.showing && (className.isEmpty() || l.className == className) && l.name == name
            && (found == nullptr || l.depth < found->depth))
            found = &l;
    return found;
}

void BundleWindowTest::SetUp()
{
    if (! PeerMouse::hasDisplay() || juce::Desktop::getInstance().getGlobalScaleFactor() != 1.0f)
        GTEST_SKIP() << "needs a display at scale 1";
    if (! driver.isAvailable())
        GTEST_SKIP() << driver.getProblem();

    juce::ValueTree settings("Vantorel");
    settings.setProperty(ServiceSettings::serviceAddressId, service.getBaseAddress(), nullptr);
    ASSERT_TRUE(SettingsFile::write(settings, SettingsFile::forProduct("Vantorel")));

    reports = home.getRoot().getChildFile("reports");
    ::setenv(UiReport::folderVariable, reports.getFullPathName().toRawUTF8(), 1);
    juce::String error;
    instance = Vst3Host::createInstance(44100.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;
    PeerMouse::pump(patient(1000)); // the settings load after creation
}

void BundleWindowTest::TearDown()
{
    // GoogleTest calls TearDown() even after a skipped SetUp(), so the window may be null. The
    // window lets go of the editor before the editor is deleted, and the editor must go before the
    // instance that made it.
    if (window != nullptr)
        window->clearContentComponent();
    editor.reset();
    window.reset();
    PeerMouse::pump(100);
    instance.reset();
    PeerMouse::pump(50);
    ::unsetenv(UiReport::folderVariable);
}

bool BundleWindowTest::open()
{
    editor.reset(instance->createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    window = HostWindow::open(*editor, driver, patient(5000));
    return window != nullptr;
}

UiReportFile BundleWindowTest::report(const juce::String& name, int number)
{
    const auto file = reports.getChildFile(name + ".txt");
    EXPECT_TRUE(UiReportFile::waitFor(file, number, patient(15000))) << "no report " << number << " of " << name;
    return UiReportFile::read(file);
}

UiReportFile BundleWindowTest::reportWhere(const juce::String& name,
                                           const std::function<bool(const UiReportFile&)>& test)
{
    UiReportFile last;
    const auto file = reports.getChildFile(name + ".txt");
    // pumpUntil() applies patient() itself, so the plain limit is passed. On a timeout the last
    // report read is still returned, so callers must check it.
    pumpUntil([&] { return file.existsAsFile() && test(last = UiReportFile::read(file)); }, 15000);
    return last;
}
