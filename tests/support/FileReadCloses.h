#pragma once

#include <juce_core/juce_core.h>

// Counts the times any process closes a file that it had opened for reading only (inotify), so that a
// test can wait for another thread or a hosted plug-in to be done with a file that leaves no other trace.
// Only closes after construction count.
class FileReadCloses
{
public:
    explicit FileReadCloses(const juce::File& file);
    ~FileReadCloses();

    bool isWatching() const noexcept { return watch >= 0; }
    // The closes seen so far; reads the events that have arrived without waiting for more.
    int count();

private:
    int descriptor = -1;
    int watch = -1;
    int closes = 0;

    JUCE_DECLARE_NON_COPYABLE(FileReadCloses)
};
