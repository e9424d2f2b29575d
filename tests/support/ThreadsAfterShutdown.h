#pragma once

#include <juce_core/juce_core.h>

// A thread that runs on once JUCE has shut down is stopped, if at all, by the static destructors at exit,
// and ends while they take apart what it uses: the exiting process then crashes now and then. Run with
// the variable set, the test binary prints how many threads it still has at that point.
namespace ThreadsAfterShutdown
{
inline constexpr const char* requestVariable = "VANTOREL_THREADS_AFTER_SHUTDOWN";
inline constexpr const char* reportPrefix = "threads after JUCE shutdown: ";

// This process's threads, from the kernel's own count; -1 when it cannot be read.
inline int countOwnThreads()
{
    const auto status = juce::File("/proc/self/status").loadFileAsString();
    const auto line =
        status.fromFirstOccurrenceOf("\nThreads:", false, false).upToFirstOccurrenceOf("\n", false, false);
    return line.trim().isEmpty() ? -1 : line.trim().getIntValue();
}
} // namespace ThreadsAfterShutdown
