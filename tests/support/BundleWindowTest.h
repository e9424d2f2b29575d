#pragma once

#include "framework/util/SanitizerBuild.h"
#include "support/LoopbackWebService.h"
#include "support/UiReportFile.h"
#include "support/Vst3DeckRun.h"
#include "support/XScreenDriver.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The base of the checks that open the VST3 bundle's editor in a host window on the X server and drive it
// with real pointer and key events at the positions its UI reports give, against the stand-in web service
// that the isolated home's settings name. Skips without a display at scale 1 or without XTest.
class BundleWindowTest : public ::testing::Test
{
protected:
    // Panels opened from the toolbar float at 1.25.
    static constexpr double panelScale = 1.25;

    // How long a wait may last that a person at the screen would sit out: a window, a reply, a file.
    // Instrumented builds run the bundle several times slower, and a busy machine can hold the message
    // thread back by seconds; every wait ends once its condition holds, so only a failing run pays.
    static constexpr int patient(int ms) { return SanitizerBuild::any ? ms * 4 : ms; }

    // Pumps the message loop until done() holds; false after patient(maxMs).
    static bool pumpUntil(const std::function<bool()>& done, int maxMs);

    static juce::Point<int> centreOf(const UiReportFile::Line& line, double scale);
    // The showing line of that class (any, when empty) and name nearest the top of the tree.
    static const UiReportFile::Line* shallowest(const UiReportFile& report, const juce::String& className,
                                                const juce::String& name);

    void SetUp() override;
    void TearDown() override;

    // Opens the editor in a host window; false when the bundle made none or the server never showed it.
    bool open();
    // The report of that window numbered at least `number`.
    UiReportFile report(const juce::String& name, int number);
    // Waits for a report of the window that passes the test; the last one read.
    UiReportFile reportWhere(const juce::String& name, const std::function<bool(const UiReportFile&)>& test);

    Vst3DeckRun::TemporaryHome home;
    LoopbackWebService service { LoopbackWebService::Options::leavingTheServiceAddress() };
    XScreenDriver driver;
    juce::File reports;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};
