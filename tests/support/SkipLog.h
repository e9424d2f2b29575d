#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// Skipped tests are told, not hidden. Each skip adds one line, "Suite.Test: reason", to the file that
// VANTOREL_SKIP_LOG names, for the test script to list at the end of its run. Where VANTOREL_REQUIRE_DISPLAY
// is set (under CI and in the sanitizer passes, which have their own virtual display), a skip for want of a
// display or of the X server's keyboard focus fails the test process instead: there nothing was checked.
class SkipLog : public ::testing::EmptyTestEventListener
{
public:
    static constexpr const char* fileVariable = "VANTOREL_SKIP_LOG";
    static constexpr const char* requireDisplayVariable = "VANTOREL_REQUIRE_DISPLAY";

    // Whether a skip's reason says that the display, the X server or its focus was missing or unsuitable.
    static bool isForWantOfADisplay(const juce::String& reason);

    void OnTestStart(const ::testing::TestInfo& info) override;
    void OnTestPartResult(const ::testing::TestPartResult& result) override;
    void OnTestProgramEnd(const ::testing::UnitTest&) override;

    // The process's exit code: the tests' own, or a failure when a skip that was not allowed happened.
    int exitCode(int testsResult) const noexcept { return refused.isEmpty() ? testsResult : 1; }

private:
    juce::String testName { "(no test)" };
    juce::StringArray refused;
};
