#include "support/SkipLog.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// One line, whatever the reason streamed.
juce::String reasonOf(const ::testing::TestPartResult& result)
{
    auto reason = juce::String(result.message()).replaceCharacters("\r\n", "  ").trim();
    if (reason.startsWith("Skipped"))
        reason = reason.substring(7).trim();
    return reason.isNotEmpty() ? reason : juce::String("(no reason given)");
}

void append(const char* path, const juce::String& line)
{
    // One write in append mode: the lines of test processes running side by side do not interleave.
    if (auto* file = std::fopen(path, "a"))
    {
        std::fputs((line + "\n").toRawUTF8(), file);
        std::fclose(file);
    }
}
} // namespace

bool SkipLog::isForWantOfADisplay(const juce::String& reason)
{
    for (const auto* word : { "display", "focus", "x server", "xtest", "libx11", "libxtst", "scale", "window" })
        if (reason.containsIgnoreCase(word))
            return true;
    return false;
}

void SkipLog::OnTestStart(const ::testing::TestInfo& info)
{
    // Taken here: while a part result is reported, gtest holds the lock that asking for the test would take.
    testName = juce::String(info.test_suite_name()) + "." + info.name();
}

void SkipLog::OnTestPartResult(const ::testing::TestPartResult& result)
{
    if (! result.skipped())
        return;
    const auto line = testName + ": " + reasonOf(result);
    if (const char* path = std::getenv(fileVariable); path != nullptr && *path != 0)
        append(path, line);
    if (std::getenv(requireDisplayVariable) != nullptr && isForWantOfADisplay(reasonOf(result)))
        refused.add(line);
}

void SkipLog::OnTestProgramEnd(const ::testing::UnitTest&)
{
    for (const auto& line : refused)
        std::fprintf(stderr, "FAILED, not skipped: this run requires a display and its focus (%s): %s\n",
                     requireDisplayVariable, line.toRawUTF8());
}
